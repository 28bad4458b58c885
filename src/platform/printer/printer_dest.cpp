// Telling destinations apart through libcups. The same library call lp makes picks the
// destination, so the job goes where lp would send it; a raw queue keeps the ESC/P bytes,
// any other queue (a driverless printer, a queue with a driver) gets a PDF.
#include "platform/printer/printer_dest.h"
#include "platform/printer/printlib.h"

#include <cups/cups.h>
#include <langinfo.h>
#include <locale.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#define CUPS_FUNCTIONS(X)                                                                                  \
  X(httpConnect2) X(httpSetTimeout) X(httpClose) X(cupsServer) X(ippPort) X(cupsEncryption)                 \
  X(cupsGetNamedDest) X(cupsGetOption) X(cupsCopyDestInfo) X(cupsGetDestMediaDefault) X(cupsFreeDestInfo)   \
  X(cupsFreeDests) X(cupsGetJobs2) X(cupsCancelJob2) X(cupsFreeJobs)

namespace pc {

namespace {

CUPS_FUNCTIONS(PRINTLIB_POINTER)

// libcups, opened by the first question (printlib.h).
bool cups_loaded() {
  static const bool loaded = [] {
    const printlib::symbol cups[] = {CUPS_FUNCTIONS(PRINTLIB_SYMBOL)};
    return printlib::load("libcups.so.2", cups, sizeof cups / sizeof cups[0]);
  }();
  return loaded;
}

constexpr double PT_PER_HUNDREDTH_MM = 72.0 / 2540;
constexpr double QUARTER_INCH = 18;

int (*go_on_)() = nullptr;

// libcups waits for the scheduler in short slices and asks here whether to wait on.
int keep_waiting(http_t *, void *) { return go_on_ && go_on_() ? 1 : 0; }

pdf_page page_of(const cups_size_t &s) {
  auto pt = [](int v) { return v * PT_PER_HUNDREDTH_MM; };
  return pdf_page{pt(s.width), pt(s.length), pt(s.left), pt(s.right), pt(s.top), pt(s.bottom)};
}

}  // namespace

pdf_page prn_paper_default() {
  double width = 595.276, height = 841.89;  // A4, 210 x 297 mm
  if (locale_t loc = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(nullptr))) {
    // glibc gives the paper's size in millimetres as the value of the pointer.
    auto mm = reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, loc));
    if (mm == 216) width = 612, height = 792;  // Letter, 8.5 x 11 inches
    freelocale(loc);
  }
  return pdf_page{width, height, QUARTER_INCH, QUARTER_INCH, QUARTER_INCH, QUARTER_INCH};
}

prn_dest prn_describe(int connect_ms, int (*go_on)()) {
  prn_dest d;
  if (!cups_loaded()) return d;  // without libcups nothing describes the destination
  go_on_ = go_on;
  http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              connect_ms > 0 ? connect_ms : 1, nullptr);
  if (!http) return d;
  httpSetTimeout(http, 0.05, keep_waiting, nullptr);
  // A null name is lp's own choice: LPDEST, then PRINTER, then the default.
  if (cups_dest_t *dest = cupsGetNamedDest(http, nullptr, nullptr)) {
    const char *model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
    if (model && std::strcmp(model, "Local Raw Printer") != 0) {
      d.pdf = true;
      d.name = dest->name;
      if (dest->instance) d.name += std::string("/") + dest->instance;
      d.page = prn_paper_default();
      cups_size_t size;
      if (cups_dinfo_t *info = cupsCopyDestInfo(http, dest)) {
        if (cupsGetDestMediaDefault(http, dest, info, 0, &size) && size.width > 0 && size.length > 0)
          d.page = page_of(size);
        cupsFreeDestInfo(info);
      }
    }
    cupsFreeDests(1, dest);
  }
  httpClose(http);
  go_on_ = nullptr;
  return d;
}

namespace {
std::chrono::steady_clock::time_point cancel_deadline;
int before_deadline() { return std::chrono::steady_clock::now() < cancel_deadline; }
}  // namespace

void prn_cancel_titled(const std::string &title, int ms) {
  cancel_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  if (!cups_loaded()) return;  // no libcups: no scheduler to hold the job either
  go_on_ = before_deadline;
  http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, ms, nullptr);
  if (http) {
    httpSetTimeout(http, 0.05, keep_waiting, nullptr);
    cups_job_t *jobs = nullptr;
    int n = cupsGetJobs2(http, &jobs, nullptr, 1, CUPS_WHICHJOBS_ACTIVE);
    for (int i = 0; i < n; ++i)
      if (jobs[i].title && title == jobs[i].title) cupsCancelJob2(http, jobs[i].dest, jobs[i].id, 0);
    cupsFreeJobs(n, jobs);
    httpClose(http);
  }
  go_on_ = nullptr;
}

}  // namespace pc
