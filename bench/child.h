// The terminal benchmark's driver: one program in a pseudo-terminal of 80 x 25
// xterm-256color, keys sent and every byte it writes kept, and its figures from /proc.
#pragma once
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace bench {

double now();  // seconds, monotonic

// xterm-256color in keypad transmit mode, as both programs set it.
extern const char *const DOWN, *const UP, *const PGDN, *const PGUP;

// One program in a pseudo-terminal; out holds every byte it wrote.
struct child {
  pid_t pid = -1;
  int fd = -1;
  std::string out;
  double started = 0, last = 0;  // spawn time, time of the last byte read
  bool has_clock = false;        // writes once a second while idle
  double clock_at = -10;         // end of the last clock update seen
  bool gone = false;

  child(const std::vector<std::string> &args, const std::string &cwd, const std::string &home);
  ~child();
  child(const child &) = delete;
  child &operator=(const child &) = delete;

  bool pump(double ms);                              // reads what is there, waiting up to ms; true if any came
  void quiet(double q_ms, double timeout_s = 120);   // waits until nothing came for q_ms
  bool wait_for(const std::string &s, double timeout_s);
  void send(const std::string &s);
  // Keeps measurements clear of the clock: waits for its next update when the one second
  // after the last is nearly over.
  void clear_of_clock();
  // Bytes written for one key, and the time from the key to the last byte.
  std::pair<long, double> key(const std::string &k, double q_ms = 60);
};

long proc_field(pid_t pid, const char *name);  // a "kB" line of /proc/<pid>/status
long cpu_ticks(pid_t pid);                     // utime + stime in clock ticks, all threads

// Summed over the threads from /proc/<pid>/task/*/schedstat: time on a CPU in nanoseconds,
// and the times a thread was put on a CPU (each wake-up, and each return after being
// preempted); from their status, the times a thread gave up the CPU to wait (each of its
// own wake-ups: a preemption on a busy machine is not one).
struct sched { double ns = 0; long runs = 0, voluntary = 0; };
sched sched_of(pid_t pid);

}  // namespace bench
