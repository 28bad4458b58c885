// The in-process benchmarks on the headless machine: key comparison, the sorted insert
// walk, loading and saving a 1,000,000-record file, drawing the list window, and the PDF
// of a 10,000-record listing.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/files/dfile.h"
#include "platform/printer/escp_model.h"
#include "platform/headless/headless.h"
#include "machine.h"
#include "platform/printer/printer_dest.h"
#include "platform/printer/printer_pdf.h"
#include "rostra.h"

namespace {

constexpr long BIG = 1000000;

// The same people as the terminal benchmark: unique, sorted six-letter last names.
void make_record(char *r, long i) {
  char name[7] = "aaaaaa";
  for (int k = 5; k >= 0; --k, i /= 26) name[k] = static_cast<char>('a' + i % 26);
  name[0] = static_cast<char>(name[0] - 32);
  std::memcpy(r, record(name, "Anna").addr1("12 Main Street").addr2("Springfield IL").data(), RECLEN);
}

void fill_list(long n) {
  free_list();
  char r[RECLEN];
  for (long i = 0; i < n; ++i) {
    make_record(r, i * 2);
    qload(r);
  }
}

// The 120 MB file of the load and save benchmarks, removed when the run ends.
std::string big_file() {
  static temp_dir dir("rostra-bench");
  static std::string path;
  if (!path.empty()) return path;
  path = dir.file("people.dbf");
  std::FILE *f = std::fopen(path.c_str(), "wb");
  char r[RECLEN];
  for (long i = 0; i < BIG; ++i) {
    make_record(r, i);
    std::fwrite(r, RECLEN, 1, f);
  }
  std::fclose(f);
  return path;
}

void machine() {
  hl::reset();
  pc::frelease();
  qalloc_limit = -1;
  pc::console_open();
}

void qkeycomp_bench(benchmark::State &s) {
  char a[RECLEN], b[RECLEN];
  make_record(a, 123456);
  make_record(b, 123457);
  for (auto _ : s) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(qkeycomp(a, b));
  }
}
BENCHMARK(qkeycomp_bench)->Name("qkeycomp");

// The worst walk: a key that sorts just before the last of 1,000,000.
void qinsert_bench(benchmark::State &s) {
  machine();
  fill_list(BIG);
  for (auto _ : s) {
    addrrec *p = qalloc();
    make_record(p->lname, 2 * BIG - 3);
    qinsert(p);
    s.PauseTiming();
    qremove(p);
    s.ResumeTiming();
  }
  free_list();
}
BENCHMARK(qinsert_bench)->Name("qinsert_1M")->Unit(benchmark::kMillisecond);

void load_bench(benchmark::State &s) {
  const std::string path = big_file();
  machine();
  for (auto _ : s) {
    std::snprintf(database, sizeof database, "%s", path.c_str());
    dbase_load();
    s.PauseTiming();
    free_list();
    pc::frelease();
    s.ResumeTiming();
  }
}
BENCHMARK(load_bench)->Name("load_1M")->Unit(benchmark::kMillisecond);

void save_bench(benchmark::State &s) {
  const std::string path = big_file();
  machine();
  std::snprintf(database, sizeof database, "%s", path.c_str());
  dbase_load();
  load_fail_sw = 0;
  for (auto _ : s) {
    if (!save_to_disk()) s.SkipWithError("save failed");
  }
  free_list();
  pc::frelease();
}
BENCHMARK(save_bench)->Name("save_1M")->Unit(benchmark::kMillisecond);

void display_bench(benchmark::State &s) {
  machine();
  fill_list(100);
  CURR = DISP = HEAD;
  row = 7, col = 2;
  for (auto _ : s) display_14_rec();
  free_list();
}
BENCHMARK(display_bench)->Name("display_14_rec")->Unit(benchmark::kMicrosecond);

// The ESC/P listing of n records as the print routine builds it, caught by a stand-in lp
// (no scheduler answers, so the job goes out as ESC/P).
std::string listing_job(long n) {
  static temp_dir dir("rostra-bench-print");
  const std::string job = dir.file("listing-" + std::to_string(n));
  std::ofstream(dir.file("lp")) << "#!/bin/sh\ncat > '" << job << "'\n";
  chmod(dir.file("lp").c_str(), 0755);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/bin:/usr/bin";
  setenv("PATH", (dir.path + ":" + path).c_str(), 1);
  setenv("CUPS_SERVER", dir.file("no-scheduler").c_str(), 1);
  machine();
  fill_list(n);
  print_list();
  free_list();
  setenv("PATH", path.c_str(), 1);
  unsetenv("CUPS_SERVER");
  return job;
}

long rss_kb() {
  long pages = 0, resident = 0;
  if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long rss_peak_kb = 0;
int lines_drawn = 0;
int draw(const pc::escp_line &line) {
  if (++lines_drawn % 500 == 0) rss_peak_kb = std::max(rss_peak_kb, rss_kb());
  return pc::pdf_line(line);
}

// The job read in pieces and drawn as a PDF on A4, as the printer device does; how much
// the resident memory grew meanwhile, in kB.
long render(const std::string &job) {
  int out = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  int in = open(job.c_str(), O_RDONLY | O_CLOEXEC);
  const long before = rss_kb();
  rss_peak_kb = before;
  pc::pdf_page a4{595.276, 841.89, 18, 18, 18, 18};
  if (out < 0 || in < 0 || pc::pdf_open(out, a4) != 0) return -1;
  pc::escp_begin(draw);
  char buf[4096];
  for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;) pc::escp_feed(buf, static_cast<std::size_t>(n));
  pc::escp_end();
  const int e = pc::pdf_close();
  close(in), close(out);
  return e ? -1 : std::max(rss_peak_kb, rss_kb()) - before;
}

// The time for 10,000 records; beside it, how much more memory drawing 10,000 takes than
// drawing 1,000 (none, when memory does not grow with the records).
void pdf_listing_bench(benchmark::State &s) {
  const std::string small = listing_job(1000), big = listing_job(10000);
  render(small);  // faces and caches loaded before anything is measured
  long growth = 0;
  for (auto _ : s) {
    long g = render(big);
    if (g < 0) s.SkipWithError("the PDF could not be made");
    growth = std::max(growth, g);
  }
  s.SetLabel("growth_vs_1k_kB=" + std::to_string(growth - render(small)));
}
BENCHMARK(pdf_listing_bench)->Name("pdf_listing_10k")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
