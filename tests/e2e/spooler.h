// A private CUPS scheduler for the printing tests: cupsd with its own configuration,
// spool and logs in a fresh directory, listening only on a Unix socket there (no network),
// with one raw queue whose backend keeps every job as a file. Stopped when the object goes,
// and by the kernel if the test process dies first.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "testkit.h"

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
  // Adds a driverless queue for the IPP Everywhere printer at uri, as a user adds one
  // (lpadmin -m everywhere); false with what lpadmin said.
  bool add_driverless(const std::string &name, const std::string &uri, std::string &why);
  // Runs a client of the scheduler (lpstat, cupsreject) with these arguments; its status.
  int run(const std::string &args, std::string *said = nullptr) const;
  // Waits (a bounded time) until n jobs have come through; the jobs' bytes in order.
  std::vector<std::string> jobs(std::size_t n);

 private:
  temp_dir tmp_{"rostra-cups"};  // removed after the destructor has stopped the scheduler
  std::string dir_ = tmp_.path;
  pid_t pid_ = -1;
  std::string log() const;
};

}  // namespace e2e
