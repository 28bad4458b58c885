// What the tests' private servers (the CUPS scheduler, the driverless printer, the CardDAV
// server) share: a short pause while one comes up, and the way one is stopped.
#pragma once
#include <sys/types.h>

namespace e2e {

void pause_ms(int ms);
// Asks the server to end (SIGTERM), waits up to grace_ms for it, then kills it; pid -1 after.
void stop_server(pid_t &pid, int grace_ms);

}  // namespace e2e
