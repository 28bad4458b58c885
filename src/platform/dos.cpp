// DOS services over the backend: key input, the date, interrupt vectors, the
// critical-error hook and the ways out of the program.
#include "dos.h"

#include <atomic>
#include <ctime>
#include <thread>

#include "backend.h"
#include "keyboard.h"

namespace pc {

int bdos(int dosfn, unsigned, unsigned) {
  if (dosfn != 0x07) return 0;
  while (kbd::empty()) backend::wait(-1);
  return kbd::pop();
}

void getdate(date *d) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  d->da_year = tm.tm_year + 1900;
  d->da_mon = static_cast<char>(tm.tm_mon + 1);
  d->da_day = static_cast<char>(tm.tm_mday);
}

// The BIOS's own tick routine does nothing but return.
static void dummy_isr() {}

static std::atomic<isr> vectors[256];

static std::atomic<int> in_tick{0};
static void (*hangup_routine)() = nullptr;

void run_tick() {
  in_tick.fetch_add(1);
  getvect(0x1C)();
  in_tick.fetch_sub(1);
}

isr getvect(int intno) {
  isr v = vectors[intno & 0xFF].load(std::memory_order_acquire);
  return v ? v : dummy_isr;
}

// Once the tick vector is set, no tick still runs the routine it replaced: a program that
// takes its routine back can rely on it writing nothing more.
void setvect(int intno, isr handler) {
  vectors[intno & 0xFF].store(handler);
  if ((intno & 0xFF) == 0x1C)
    while (in_tick.load() != 0) std::this_thread::yield();
}

void reset_vectors() {
  for (auto &v : vectors) v.store(nullptr, std::memory_order_relaxed);
  hangup_routine = nullptr;
}

static crit_handler critical = nullptr;
static bool failed_by_handler = false;

void harderr(crit_handler h) { critical = h; }
void hardretn(int) { failed_by_handler = true; }

// Runs the installed critical-error handler for a failing operation. 1: retry it.
int raise_critical(int errval, int ax) {
  if (!critical) return 0;
  failed_by_handler = false;
  int answer = critical(errval, ax, 0, 0);
  return !failed_by_handler && answer == 1;
}


void on_hangup(void (*routine)()) { hangup_routine = routine; }

void run_hangup() {
  if (hangup_routine) hangup_routine();
}

void exit(int code) { backend::terminate(code); }

void abort() {
  backend::close();
  static const char msg[] = "Abnormal program termination\r\n";
  backend::write_error(msg, sizeof msg - 1);
  backend::terminate(3);
}

}  // namespace pc
