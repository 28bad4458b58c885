// The message line and the yes/no prompt.
#include <gtest/gtest.h>

#include "platform/machine/backend_ops.h"
#include "platform/machine/keys.h"
#include "machine.h"

namespace {
// The message starts at column 3 of the window's last row: in the form's window, which begins at
// column 25, that is screen column 25 + 3 - 1 = 27.
TEST(MessageLine, PlaceAndColourFollowTheWindowState) {
  const struct { int w, wl, wt, wr, wb, x, y, attr; } cases[] = {
      {1, 1, 1, 80, 25, 3, 25, 0x05}, {2, 25, 5, 78, 23, 27, 23, 0x15}};
  for (auto c : cases) {
    hl::reset();
    pc::console_open();
    w = c.w;
    pc::window(c.wl, c.wt, c.wr, c.wb);
    // This position counts from the window's corner, and writing a message must not move it.
    pc::gotoxy(4, 6);
    qmsg(msg_bottom);
    qmsg(msg_top);  // a shorter one covers the longer one
    EXPECT_EQ(hl::text(c.x, c.y, 31), std::string(msg_top, 31));
    EXPECT_EQ(hl::attr(c.x, c.y), c.attr);
    EXPECT_EQ(pc::wherex(), 4);
    EXPECT_EQ(pc::wherey(), 6);
  }
}

TEST(Prompt, OnlyYesOrNoAnswersAndTheScreenComesBack) {
  for (int state : {1, 2}) {
    for (int answer : {'y', 'Y', 'n', 'N'}) {
      hl::reset();
      scribble();
      w = state;
      if (state == 2) pc::window(25, 5, 78, 23);
      pc::gotoxy(7, 3);
      auto before = screen_cells();
      // The four keys before the answer must be swallowed without ending the prompt, and no key
      // may be left over afterwards.
      hl::keys({27, 13, pc::key::F1, 'x', answer});
      int r = getfield(msg_save_change);
      EXPECT_EQ(r, answer == 'y' || answer == 'Y');
      EXPECT_EQ(hl::keys_left(), 0);
      EXPECT_EQ(screen_cells(), before);
      EXPECT_EQ(pc::wherex(), 7);
      EXPECT_EQ(pc::wherey(), 3);
      if (state == 2) {
        EXPECT_EQ(pc::getattr(), 0x71);  // the form's field colours again
        // wherex and wherey count from the window, so they cannot show where the window lies.
        // Going to its corner and asking for the screen position does: (25,5) is the form's
        // window.
        pc::gotoxy(1, 1);
        int x, y;
        pc::console_cursor(&x, &y);
        EXPECT_EQ(x, 25);
        EXPECT_EQ(y, 5);
      }
    }
  }
}
}  // namespace
