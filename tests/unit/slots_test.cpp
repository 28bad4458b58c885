// The tables of operations stop a debug build at an empty slot, by its name: a backend
// installed without a slot every backend fills or with part of the screen's, a system call
// whose slot was emptied behind the table's back, and the store's program without one.
#include <gtest/gtest.h>

#include "platform/files/dfile_sys.h"
#include "platform/machine/backend_ops.h"
#include "store_ui.h"

namespace {

#ifdef NDEBUG
TEST(Slots, EmptySlotStopsADebugBuild) { GTEST_SKIP() << "the check is a debug build's"; }
#else
TEST(Slots, EmptySlotStopsADebugBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const pc::backend_ops *installed = pc::backend;  // the headless machine's: every slot
  pc::backend_ops no_wait = *installed, half_screen = *installed, no_screen = *installed;
  no_wait.wait = nullptr;
  half_screen.bell = nullptr;
  no_screen.open = nullptr, no_screen.delay = nullptr, no_screen.bell = nullptr, no_screen.video_mode = nullptr;
  no_screen.cursor_shape = nullptr, no_screen.bios_ticks = nullptr, no_screen.write_plain = nullptr;

  EXPECT_DEATH(pc::install_backend(&no_wait), "slot wait empty");
  EXPECT_DEATH(pc::install_backend(&half_screen), "slot bell empty");
  pc::install_backend(&no_screen);  // a backend without a screen: none of the screen's slots
  pc::install_backend(installed);

  EXPECT_DEATH(
      {
        pc::dfio::sys::table[pc::dfio::sys::fsync_id].current = nullptr;
        pc::dfio::sys::fsync(0);
      },
      "system call fsync has no function");

  store_ui no_ask = *qui;  // the programs' value, which the test machine installs
  no_ask.qask = nullptr;
  EXPECT_DEATH(install_store_ui(&no_ask), "slot qask empty");
}
#endif

}  // namespace
