// The direct terminal output: only what changed is sent, colours and moves by their
// shortest form, each row by its cheapest mix of writes, steps, repeats and erases, and a
// block of rows moved by one line as a scroll; and a terminal emulator fed the bytes shows
// video memory exactly, whatever the terminal allows.
#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>

#include "platform/term/ansi.h"
#include "platform/machine/cp437.h"
#include "platform/machine/video.h"

namespace {
wchar_t glyph[256];

struct fixture {
  pc::vcell v[pc::CELLS];
  pc::ansi::screen s;
  const wchar_t *g = glyph;
  fixture() {
    for (int c = 0; c < 256; ++c) glyph[c] = static_cast<wchar_t>(pc::cp437_to_unicode(static_cast<unsigned char>(c)));
    for (auto &c : v) c = 0x0720;
    s.bright = true;
    s.can_scroll = true;
    pc::ansi::forget(s);
  }
  // Draws and returns what was sent.
  std::string draw(int rows = pc::ROWS) {
    s.out.clear();
    pc::ansi::draw(s, v, rows, pc::COLS, g);
    return s.out;
  }
  void put(int x, int y, const std::string &text, int attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
      v[(y - 1) * pc::COLS + x - 1 + static_cast<int>(i)] = static_cast<std::uint16_t>(static_cast<unsigned char>(text[i]) | attr << 8);
  }
};

TEST(Ansi, UnchangedCellsSendNothing) {
  fixture f;
  f.put(3, 2, "Hello", 0x1E);
  EXPECT_FALSE(f.draw().empty());
  EXPECT_EQ(f.draw(), "");
  f.put(3, 2, "Help!", 0x1E);  // two cells change: only they go out (the blanks were drawn last)
  EXPECT_EQ(f.draw(), "\x1b[2;6H\x1b[93;44mp!");
  f.put(3, 2, "Hello", 0x1E);
  EXPECT_EQ(f.draw(), "\x1b[6Glo");  // on the same row; the colours it has are not sent again
}

TEST(Ansi, ColoursChangeByTheirDifferingParts) {
  fixture f;
  const struct { int from, to; const char *sent; } cases[] = {
      {0x07, 0x07, ""},          {0x07, 0x17, "\x1b[44m"},   {0x17, 0x1E, "\x1b[93m"},
      {0x1E, 0x9E, "\x1b[5m"},   {0x9E, 0x1E, "\x1b[0;93;44m"}, {0x71, 0x03, "\x1b[36;40m"}};
  for (auto c : cases) {
    f.s.attr = c.from;
    f.s.out.clear();
    pc::ansi::set_attr(f.s, c.to);
    EXPECT_EQ(f.s.out, c.sent) << std::hex << c.from << " -> " << c.to;
  }
  f.s.bright = false;  // eight colours: bright as bold, and leaving bold needs a reset
  f.s.attr = 0x0E;
  f.s.out.clear();
  pc::ansi::set_attr(f.s, 0x06);
  EXPECT_EQ(f.s.out, "\x1b[0;33;40m");
}

TEST(Ansi, MovesTakeTheShortestForm) {
  fixture f;
  const struct { int fx, fy, tx, ty; const char *sent; } cases[] = {
      {-1, -1, 0, 0, "\x1b[1H"}, {5, 3, 6, 3, "\x1b[C"}, {5, 3, 4, 3, "\b"},
      {5, 3, 40, 3, "\x1b[41G"}, {5, 3, 5, 9, "\x1b[10;6H"}, {7, 7, 7, 7, ""},
      {30, 3, 24, 4, "\n\x1b[25G"}, {-1, 3, 24, 4, "\n\x1b[25G"} /* the column unknown: the wrap pending */};
  for (auto c : cases) {
    f.s.x = c.fx, f.s.y = c.fy;
    f.s.out.clear();
    pc::ansi::move_to(f.s, c.tx, c.ty);
    EXPECT_EQ(f.s.out, c.sent);
  }
  // The length the row planner counts is that of the move sent.
  for (int fy : {-1, 3})
    for (int fx = -1; fx < pc::COLS; fx += 7)
      for (int y : {3, 4, 12})
        for (int x = 0; x < pc::COLS; x += 3)
          ASSERT_EQ(pc::ansi::cursor_move_len(fx, fy, x, y), static_cast<int>(pc::ansi::cursor_move(fx, fy, x, y).size()))
              << fx << "," << fy << " -> " << x << "," << y;
}

TEST(Ansi, ARowBlockMovedByOneLineIsAScroll) {
  // Each form a terminal may have: SU/SD, a line feed at the bottom of the region, a line
  // deleted at the top and one inserted at the bottom. Of several, the cheapest with the
  // move to the line that comes in: an inserted line has the cursor on it.
  const struct {
    bool su, index, insert;
    const char *moved;
  } forms[] = {
      {true, false, false, "\x1b[7;20r\x1b[S\x1b[r"},
      {false, true, false, "\x1b[7;20r\x1b[20H\n\x1b[r"},
      {true, true, true, "\x1b[7H\x1b[M\x1b[20H\x1b[L"},
  };
  for (const auto &form : forms) {
    SCOPED_TRACE(form.moved);
    fixture f;
    f.s.can_scroll = form.su, f.s.can_index = form.index, f.s.can_insert_line = form.insert;
    auto line = [](int n) { return "Line " + std::string(12, static_cast<char>('A' + n)); };
    for (int y = 7; y <= 20; ++y) f.put(2, y, line(y), 0x03);
    f.draw();
    for (int y = 7; y <= 20; ++y) f.put(2, y, line(y + 1), 0x03);
    std::string sent = f.draw();
    EXPECT_EQ(sent.rfind(form.moved, 0), 0u) << sent;
    EXPECT_NE(sent.find(line(21).substr(5)), std::string::npos);
    EXPECT_EQ(sent.find(line(8).substr(5, 3)), std::string::npos);  // the moved rows are not sent again
    EXPECT_EQ(f.draw(), "");
  }
}

// The bar on the last line of a list that scrolls: the block above it moves, the bar's row
// stays and changes only where its text does, in both directions.
TEST(Ansi, AScrollLeavesTheBarsRowInPlace) {
  fixture f;
  auto line = [](int n) { return "Name" + std::to_string(n) + "   555-" + std::to_string(1000 + n) + "   Street"; };
  for (int y = 7; y <= 20; ++y) f.put(2, y, line(y + 10), y == 20 ? 0x71 : 0x03);
  f.draw();
  for (int y = 7; y <= 20; ++y) f.put(2, y, line(y + 11), y == 20 ? 0x71 : 0x03);
  std::string sent = f.draw();
  EXPECT_EQ(sent.rfind("\x1b[7;19r\x1b[S\x1b[r", 0), 0u) << sent;
  EXPECT_EQ(sent.find("Street", sent.find("\x1b[20")), std::string::npos) << "the bar's unchanged text is kept";
  for (int y = 7; y <= 20; ++y) f.put(2, y, line(y + 10), y == 7 ? 0x71 : 0x03);  // back up, bar at the top
  f.draw();
  for (int y = 7; y <= 20; ++y) f.put(2, y, line(y + 9), y == 7 ? 0x71 : 0x03);
  sent = f.draw();
  EXPECT_EQ(sent.rfind("\x1b[8;20r\x1b[T\x1b[r", 0), 0u) << sent;
  EXPECT_EQ(f.draw(), "");
}
}  // namespace

namespace {
// Which bytes a row change costs, by what the terminal has: (before, after, expected)
// on row 2, with the rest of the screen unchanged.
TEST(Ansi, EachRunTakesItsCheapestForm) {
  const std::string box(20, '\xCD');  // double line, three bytes a character in UTF-8
  const struct {
    const char *what;
    bool erase;
    int repeat;  // 1 ASCII, 2 any character
    bool bright;
    std::string before, after;
    int before_attr, after_attr;
    const char *sent;
  } cases[] = {
      // The highlight bar over "ab cd": the separator keeps its colour and is stepped over.
      {"bar", false, false, true, "ab cd", "ab~cd", 0x03, 0x71, "\x1b[2;2H\x1b[34;47mab\x1b[Ccd"},
      // An unchanged cell in the colour already set is written over: one byte, not a step.
      {"same colour gap", false, false, true, "ab cd", "xb dy", 0x03, 0x03, "\x1b[2;2H\x1b[36mxb dy"},
      {"blanks written", false, false, true, "Springfield IL", std::string(14, ' '), 0x03, 0x03,
       "\x1b[2;2H\x1b[36m              "},
      {"blanks erased", true, false, true, "Springfield IL", std::string(14, ' '), 0x03, 0x03, "\x1b[2;2H\x1b[36m\x1b[14X"},
      {"blanks repeated", false, true, true, "Springfield IL", std::string(14, ' '), 0x03, 0x03,
       "\x1b[2;2H\x1b[36m \x1b[13b"},
      // Bold blanks on eight colours are written: not every terminal keeps bold in an erase.
      {"bold blanks", true, false, false, "Springfield", std::string(11, ' '), 0x0B, 0x0B,
       "\x1b[2;2H\x1b[1;36m           "},
      {"ascii repeated", false, true, true, "", std::string(20, '-'), 0x07, 0x0E, "\x1b[2;2H\x1b[93m-\x1b[19b"},
      // Only ASCII is repeated: tmux, for one, repeats no other character.
      {"line written", false, true, true, "", box, 0x07, 0x0E,
       "\x1b[2;2H\x1b[93m\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
       "\u2550\u2550\u2550\u2550\u2550\u2550"},
      {"line repeated", false, 2, true, "", box, 0x07, 0x0E, "\x1b[2;2H\x1b[93m\u2550\x1b[19b"},
      // A repeat that saves nothing leaves the text as it is.
      {"no gain, plain", false, true, true, "", "Aaaaaa", 0x07, 0x03, "\x1b[2;2H\x1b[36mAaaaaa"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fixture f;
    f.s.can_erase = c.erase, f.s.can_repeat = c.repeat > 0, f.s.repeat_any = c.repeat > 1, f.s.bright = c.bright;
    f.put(2, 2, c.before, c.before_attr);
    f.draw();
    std::string after = c.after;
    for (std::size_t i = 0; i < after.size(); ++i) {  // ~ keeps the cell as it was
      if (after[i] == '~') continue;
      f.put(2 + static_cast<int>(i), 2, std::string(1, after[i]), c.after_attr);
    }
    f.s.x = f.s.y = -1, f.s.attr = 0x07;
    EXPECT_EQ(f.draw(), c.sent);
  }
}

// The blanks 00h and 20h look the same: changing one into the other sends nothing.
TEST(Ansi, CellsCompareByTheirLook) {
  fixture f;
  f.put(2, 2, std::string(5, '\0'), 0x03);
  f.draw();
  f.put(2, 2, "     ", 0x03);
  EXPECT_EQ(f.draw(), "");
}

// A repeat never ends with the cursor on the terminal's last column (emulators differ on
// whether the wrap is pending then); a run reaching it is written out.
TEST(Ansi, ARepeatStopsBeforeTheLastColumn) {
  fixture f;
  f.s.can_repeat = true;
  f.put(1, 3, std::string(80, '-'), 0x07);
  const std::string sent = f.draw(3);
  EXPECT_NE(sent.find("-\x1b[77b--"), std::string::npos) << sent;
}

// A terminal that is not UTF-8: the glyphs of code page 437 that its set lacks come from
// its line-drawing set, each run of them between the shift bytes, each row ending in the
// terminal's own set; and the walk counts the shift bytes, so an unchanged line between two
// changes is stepped over rather than written when the shifts cost more.
wchar_t byte_glyph[256];
void use_line_drawing(fixture &f, const char *smacs, const char *rmacs) {
  for (int c = 0; c < 256; ++c) {
    const char k = c >= 0xB3 && c <= 0xDA ? pc::cp437_acs(static_cast<unsigned char>(c)) : 0;
    byte_glyph[c] = k ? pc::ansi::ACS | k : c >= 0x20 && c < 0x7F ? c : c == 0 ? L' ' : L'?';
  }
  f.g = byte_glyph;
  f.s.utf8 = false;
  f.s.smacs = smacs;
  f.s.rmacs = rmacs;
}

TEST(Ansi, LineDrawingSetBetweenShifts) {
  fixture f;
  use_line_drawing(f, "\x0e", "\x0f");
  auto draw = [&] {
    f.s.out.clear();
    pc::ansi::draw(f.s, f.v, pc::ROWS, pc::COLS, byte_glyph);
    return f.s.out;
  };
  EXPECT_EQ(draw().substr(0, 15), "\x1b[1H\x1b[0;37;40m\x0f") << "from an unknown state the set is named";
  f.put(1, 2, "\xC9\xCD\xCD\xBB", 0x07);
  EXPECT_EQ(draw(), "\x1b[2H\x0elqqk\x0f");
  f.put(1, 3, "\xBA" "ab\xBA\x82", 0x07);
  EXPECT_EQ(draw(), "\x1b[3H\x0ex\x0f" "ab\x0ex\x0f?");
  use_line_drawing(f, "\x1b(0", "\x1b(B");
  f.put(1, 4, "a\xC4" "a", 0x07);
  draw();
  f.put(1, 4, "b\xC4" "b", 0x07);  // the line unchanged: stepping over it is cheaper than two shifts
  EXPECT_EQ(draw(), "\x1b[4Hb\x1b[Cb");
}

// The screen of a terminal emulator that was sent every draw, in video memory's terms.
struct emulator {
  VTerm *vt = vterm_new(pc::ROWS, pc::COLS);
  VTermScreen *screen = vterm_obtain_screen(vt);
  emulator() {
    vterm_set_utf8(vt, 1);
    vterm_screen_reset(screen, 1);
  }
  ~emulator() { vterm_free(vt); }
  void feed(const std::string &bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  // The cell at (x, y), 0-based, as character code and attribute; bold as bright.
  std::string at(int x, int y) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{y, x}, &c);
    const int fg = c.fg.indexed.idx, bg = c.bg.indexed.idx;
    const int a = (pc::ansi::cga_to_ansi(bg & 7) << 4) | pc::ansi::cga_to_ansi(fg & 7) |
                  ((fg & 8) || c.attrs.bold ? 8 : 0) | (c.attrs.blink ? 0x80 : 0);
    return std::to_string(c.chars[0] ? c.chars[0] : U' ') + "/" + std::to_string(a);
  }
};

// What the emulator shows for a glyph: a character of the line-drawing set as the VT100's.
std::uint32_t shown_as(wchar_t g) {
  if (!(g & pc::ansi::ACS)) return static_cast<std::uint32_t>(g);
  static const char keys[] = "jklmnqtuvwx";
  static const std::uint32_t lines[] = {0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x2500,
                                        0x251C, 0x2524, 0x2534, 0x252C, 0x2502};
  for (int i = 0; keys[i]; ++i)
    if (keys[i] == (g & 0x7F)) return lines[i];
  return 0;
}

std::string expected_at(const fixture &f, int x, int y) {
  const int c = f.v[y * pc::COLS + x];
  return std::to_string(shown_as(f.g[c & 0xFF])) + "/" + std::to_string(c >> 8);
}

// Random screens changed at random (text, blank runs, lines, rows moved by one, single
// cells) on every kind of terminal: after each draw the emulator shows video memory.
TEST(Ansi, AnEmulatorShowsVideoMemoryAfterEveryDraw) {
  const int attrs[] = {0x03, 0x07, 0x0E, 0x17, 0x1F, 0x71, 0x0B, 0x9E, 0x30};
  for (int flags = 0; flags < 16; ++flags) {
    if ((flags & 8) && flags != 8 && flags != 13) continue;  // the set with none, and with erase and colours
    SCOPED_TRACE("erase " + std::to_string(flags & 1) + " repeat " + std::to_string(flags >> 1 & 1) +
                 " sixteen colours " + std::to_string(flags >> 2 & 1) + " line-drawing set " +
                 std::to_string(flags >> 3));
    fixture f;
    f.s.can_erase = flags & 1, f.s.can_repeat = flags & 2, f.s.bright = flags & 4;
    f.s.repeat_any = (flags & 3) == 3;
    f.s.can_scroll = flags % 3 == 0, f.s.can_index = flags % 3 == 1, f.s.can_insert_line = flags % 3 == 2;
    emulator e;
    if (flags & 8) {
      use_line_drawing(f, "\x0e", "\x0f");
      e.feed("\x1b)0");  // the set as the terminal's second one
    }
    std::mt19937 rng(1234 + flags);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 150; ++round) {
      const int y = pick(pc::ROWS), x = pick(pc::COLS), len = 1 + pick(pc::COLS - x), a = attrs[pick(9)];
      switch (pick(5)) {
        case 0:  // text
          for (int i = 0; i < len; ++i) f.v[y * pc::COLS + x + i] = static_cast<std::uint16_t>((32 + pick(200)) | a << 8);
          break;
        case 1:  // a blank run, as 20h or 00h
          for (int i = 0; i < len; ++i) f.v[y * pc::COLS + x + i] = static_cast<std::uint16_t>((pick(2) ? 0x20 : 0) | a << 8);
          break;
        case 2:  // a line
          for (int i = 0; i < len; ++i) f.v[y * pc::COLS + x + i] = static_cast<std::uint16_t>(0xCD | a << 8);
          break;
        case 3: {  // rows 6-19 moved by one, as the list scrolls
          const int dir = pick(2) ? 1 : -1;
          const bool whole = pick(2);  // the whole rows, or inside a frame
          std::uint16_t copy[pc::CELLS];
          for (int i = 0; i < pc::CELLS; ++i) copy[i] = f.v[i];
          for (int r = 6; r <= 19; ++r)
            for (int i = whole ? 0 : 1; i < (whole ? 80 : 79); ++i) f.v[r * pc::COLS + i] = copy[(r + dir) * pc::COLS + i];
          break;
        }
        default:  // a few single cells
          for (int i = 0; i < 4; ++i) f.v[pick(pc::CELLS)] = static_cast<std::uint16_t>((32 + pick(200)) | a << 8);
      }
      e.feed(f.draw());
      int wrong = 0;
      for (int r = 0; r < pc::ROWS; ++r)
        for (int c = 0; c < pc::COLS; ++c)
          if (e.at(c, r) != expected_at(f, c, r) && wrong++ < 3)
            ADD_FAILURE() << "round " << round << " cell " << c << "," << r << ": " << e.at(c, r)
                          << " shown, " << expected_at(f, c, r) << " wanted";
      if (wrong) return;
    }
  }
}
}  // namespace
