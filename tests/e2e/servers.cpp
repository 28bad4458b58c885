// The tests' private servers: pausing and stopping.
#include "servers.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

namespace e2e {

void pause_ms(int ms) { poll(nullptr, 0, ms); }

void stop_server(pid_t &pid, int grace_ms) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // waitpid returns 0 while the server still runs; once it returns the pid, the child is reaped
  // and no zombie stays.
  for (int waited = 0; waitpid(pid, nullptr, WNOHANG) != pid; waited += 20) {
    if (waited > grace_ms) {
      // SIGKILL can't be caught, so this wait may block.
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    pause_ms(20);
  }
  pid = -1;
}

}  // namespace e2e
