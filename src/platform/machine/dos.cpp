// DOS services over the backend: the date, interrupt vectors, the critical-error hook and
// the ways out of the program. Key input (function 07h) is the key queue's (keyboard.cpp),
// so that the companion tool links these without a keyboard.
#include "platform/machine/dos.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/machine/backend_ops.h"

namespace pc {

const backend_ops *backend = nullptr;

#ifndef NDEBUG
namespace {

// A slot that the table's author forgot fails here, at start-up, not at its first call.
[[noreturn]] void empty_slot(const char *name) {
  std::fprintf(stderr, "internal error: the backend leaves its slot %s empty\n", name);
  std::abort();
}

struct slot {
  bool filled;
  const char *name;
};

void check_slots(const backend_ops &b) {
  const slot always[] = {{b.close != nullptr, "close"},
                         {b.wait != nullptr, "wait"},
                         {b.busy != nullptr, "busy"},
                         {b.tick_plan_changed != nullptr, "tick_plan_changed"},
                         {b.write_error != nullptr, "write_error"},
                         {b.terminate != nullptr, "terminate"}};
  const slot screen[] = {{b.open != nullptr, "open"},
                         {b.delay != nullptr, "delay"},
                         {b.bell != nullptr, "bell"},
                         {b.video_mode != nullptr, "video_mode"},
                         {b.cursor_shape != nullptr, "cursor_shape"},
                         {b.bios_ticks != nullptr, "bios_ticks"},
                         {b.write_plain != nullptr, "write_plain"}};
  for (const slot &s : always)
    if (!s.filled) empty_slot(s.name);
  bool any = false;
  for (const slot &s : screen) any = any || s.filled;
  for (const slot &s : screen)
    if (any && !s.filled) empty_slot(s.name);
}

}  // namespace
#endif

void install_backend(const backend_ops *ops) {
#ifndef NDEBUG
  check_slots(*ops);
#endif
  backend = ops;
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

// The machine's vectors and hooks: what the program set, and the tick under way.
static struct dos_state {
  std::atomic<isr> vectors[256] = {};
  std::atomic<int> in_tick{0};
  void (*hangup_routine)() = nullptr;
  // The routine that vector 1Ch replaced when it was last set, and the routine with a plan.
  std::atomic<isr> replaced_1c{nullptr};
  std::atomic<isr> planned{nullptr};
  std::atomic<tick_plan> plan{nullptr};
  crit_handler critical = nullptr;
  bool failed_by_handler = false;
} ds;

void run_tick() {
  ds.in_tick.fetch_add(1);
  getvect(0x1C)();
  ds.in_tick.fetch_sub(1);
}

isr getvect(int intno) {
  isr v = ds.vectors[intno & 0xFF].load(std::memory_order_acquire);
  return v ? v : dummy_isr;
}

// Once the tick vector is set, no tick still runs the routine it replaced: a program that
// takes its routine back can rely on it writing nothing more.
void setvect(int intno, isr handler) {
  if ((intno & 0xFF) == 0x1C) ds.replaced_1c.store(getvect(0x1C));
  ds.vectors[intno & 0xFF].store(handler);
  if ((intno & 0xFF) != 0x1C) return;
  while (ds.in_tick.load() != 0) std::this_thread::yield();
  backend->tick_plan_changed();
}

void settickplan(isr routine, tick_plan next) {
  ds.plan.store(next);
  ds.planned.store(routine);
  backend->tick_plan_changed();
}

// Only a routine with a plan, over the BIOS's own (which does nothing), may skip ticks; a
// routine it chains to, or any other, runs on every one.
long next_tick(long count) {
  const isr now = getvect(0x1C);
  if (now == dummy_isr) return -1;
  const tick_plan p = ds.plan.load();
  if (!p || now != ds.planned.load() || ds.replaced_1c.load() != dummy_isr) return count + 1;
  const long next = p(count);
  return next > count ? next : count + 1;
}

void reset_vectors() {
  for (auto &v : ds.vectors) v.store(nullptr, std::memory_order_relaxed);
  ds.replaced_1c.store(nullptr);
  ds.planned.store(nullptr);
  ds.plan.store(nullptr);
  ds.hangup_routine = nullptr;
}

void harderr(crit_handler h) { ds.critical = h; }

void dos_reset() {
  reset_vectors();
  ds.critical = nullptr;
}
void hardretn(int) { ds.failed_by_handler = true; }

// Runs the installed critical-error handler for a failing operation. 1: retry it.
int raise_critical(int errval, int ax) {
  if (!ds.critical) return 0;
  ds.failed_by_handler = false;
  int answer = ds.critical(errval, ax, 0, 0);
  return !ds.failed_by_handler && answer == 1;
}

void on_hangup(void (*routine)()) { ds.hangup_routine = routine; }

void run_hangup() {
  if (ds.hangup_routine) ds.hangup_routine();
}

// A backend's terminate never returns; should one, the program still ends here.
void exit(int code) {
  backend->terminate(code);
  std::abort();
}

void abort() {
  backend->close();
  static const char msg[] = "Abnormal program termination\r\n";
  backend->write_error(msg, sizeof msg - 1);
  exit(3);
}

}  // namespace pc
