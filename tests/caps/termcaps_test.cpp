// The terminal's capabilities as read from the terminfo entries of the common terminal
// types: which output paths each one gets (direct or through ncurses, scroll, erase,
// repeat), its line-drawing set, its cursor strings and its keys. Each entry is loaded by
// itself (no screen), read into a fresh value and unloaded.
#include <gtest/gtest.h>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/machine/keys.h"
#include "platform/term/termcaps.h"

namespace {

pc::term::termcaps caps_of(const char *term) {
  const int devnull = ::open("/dev/null", O_WRONLY);
  int err = 0;
  const bool loaded = setupterm(term, devnull, &err) == OK;
  pc::term::termcaps c;
  if (loaded) c = pc::term::read_termcaps();
  if (loaded) del_curterm(cur_term);
  ::close(devnull);
  EXPECT_TRUE(loaded) << "no terminfo entry for " << term;
  return c;
}

std::string key_string(const pc::term::termcaps &c, int code) {
  for (const auto &[seq, k] : c.keys)
    if (k == code) return seq;
  return "";
}

struct expected {
  const char *term;
  bool addressable, colours, bright, direct, scroll, erase, repeat;
  bool index, dl_il;  // a scroll region with a line feed or RI; DL and IL
  const char *smacs, *civis, *ss, *up;  // "" where the terminal has none
};

// What the output makes of each: xterm gets every short form; screen and tmux no erase in
// the colour set (no bce); the console no scroll by SU/SD, but by a line feed in a region
// and by DL and IL; the VT terminals no colours, so no direct path; a dumb terminal cannot
// be used at all.
const expected table[] = {
    {"xterm-256color", true, true, true, true, true, true, true, true, true, "\x1b(0", "\x1b[?25l", "\x1b[%p1%d q", "\x1bOA"},
    {"screen", true, true, false, true, true, false, false, true, true, "\x0e", "\x1b[?25l", "", "\x1bOA"},
    {"tmux-256color", true, true, true, true, true, false, false, true, true, "\x0e", "\x1b[?25l", "\x1b[%p1%d q", "\x1bOA"},
    {"linux", true, true, false, true, false, true, false, true, true, "\x0e", "\x1b[?25l\x1b[?1c", "", "\x1b[A"},
    {"vt100", true, false, false, false, false, false, false, false, false, "\x0e", "", "", "\x1bOA"},
    {"vt220", true, false, false, false, false, false, false, false, false, "\x1b(0$<2>", "\x1b[?25l", "", "\x1b[A"},
    {"dumb", false, false, false, false, false, false, false, false, false, "", "", "", ""},
};

TEST(TermCaps, EachTerminalTypeAsItsEntrySays) {
  for (const auto &e : table) {
    SCOPED_TRACE(e.term);
    const pc::term::termcaps c = caps_of(e.term);
    EXPECT_EQ(c.addressable, e.addressable);
    EXPECT_EQ(c.colours, e.colours);
    EXPECT_EQ(c.bright, e.bright);
    EXPECT_EQ(c.direct, e.direct);
    EXPECT_EQ(c.can_scroll, e.scroll);
    EXPECT_EQ(c.can_erase, e.erase);
    EXPECT_EQ(c.can_repeat, e.repeat);
    EXPECT_EQ(c.can_index, e.index);
    EXPECT_EQ(c.can_insert_line, e.dl_il);
    EXPECT_EQ(c.smacs, e.smacs);
    EXPECT_EQ(c.civis, e.civis);
    EXPECT_EQ(c.ss, e.ss);
    EXPECT_EQ(key_string(c, pc::key::UP), e.up);
    // A string it has not is empty, never terminfo's "no such string" pointer.
    EXPECT_EQ(c.cup.empty(), !e.addressable);
    EXPECT_EQ(c.se.empty(), c.ss.empty());
    // A line-drawing set has its map and both shifts, or nothing.
    EXPECT_EQ(c.acsc.empty(), c.smacs.empty());
    EXPECT_EQ(c.rmacs.empty(), c.smacs.empty());
  }
}

// After a fatal fault: keypad transmit off, the cursor's style and visibility back,
// attributes off, the screen cleared, the alternate screen left, in that order.
TEST(TermCaps, CrashRestoreStrings) {
  EXPECT_EQ(caps_of("xterm-256color").restore,
            "\x1b[?1l\x1b>" "\x1b[2 q" "\x1b[?12l\x1b[?25h" "\x1b(B\x1b[m" "\x1b[H\x1b[2J" "\x1b[?1049l\x1b[23;0;0t");
  EXPECT_EQ(caps_of("linux").restore, "\x1b[?25h\x1b[?0c" "\x1b[m\x0f" "\x1b[H\x1b[J");
  EXPECT_EQ(caps_of("dumb").restore, "");
}

TEST(TermCaps, KeysOfTheEntry) {
  const pc::term::termcaps x = caps_of("xterm-256color");
  EXPECT_EQ(key_string(x, pc::key::F1), "\x1bOP");
  EXPECT_EQ(key_string(x, pc::key::F12), "\x1b[24~");
  EXPECT_EQ(key_string(x, pc::key::SHIFT_TAB), "\x1b[Z");
  EXPECT_EQ(key_string(x, pc::key::PGDN), "\x1b[6~");
  EXPECT_EQ(key_string(caps_of("vt100"), 8), "\x08");  // kbs: Backspace as ^H
  EXPECT_TRUE(caps_of("dumb").keys.empty());
}

}  // namespace
