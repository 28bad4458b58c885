// The programs' disk retries: an error that may pass goes to the critical-error handler,
// and an Esc typed meanwhile gives up. Kept apart from the file service and from DOS's
// other services, so that only a program with a keyboard links it; it gives itself to the
// file service as the policy at start.
#include "platform/files/dfile.h"
#include "platform/machine/backend_ops.h"  // raise_critical
#include "platform/machine/keyboard.h"

namespace pc {

namespace {
bool dos_wait(int e) { return raise_critical(e, 0) == 1 && !kbd::take_esc(); }
}  // namespace

const retry_policy dos_retries = {.tries = 15, .wait = dos_wait};

namespace {
[[maybe_unused]] const bool given = (fretry_start(dos_retries), true);
}  // namespace

}  // namespace pc
