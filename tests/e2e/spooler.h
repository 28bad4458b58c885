// A private CUPS scheduler for the printing tests: cupsd with its own configuration,
// spool and logs in a fresh directory, listening only on a Unix socket there (no network),
// with one raw queue whose backend keeps every job as a file. Stopped when the object goes,
// and by the kernel if the test process dies first.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

class spooler {
 public:
  static const char *cupsd_path();  // null when cupsd is not installed
  spooler();
  ~spooler();
  spooler(const spooler &) = delete;
  spooler &operator=(const spooler &) = delete;

  // Starts the scheduler and adds the queue; false with what its error log says.
  bool start(std::string &why);
  void stop();
  std::string socket() const { return dir_ + "/socket"; }
  static const char *queue() { return "rostra-test"; }
  // Waits (a bounded time) until n jobs have come through; the jobs' bytes in order.
  std::vector<std::string> jobs(std::size_t n);

 private:
  std::string dir_;
  pid_t pid_ = -1;
  std::string log() const;
};

}  // namespace e2e
