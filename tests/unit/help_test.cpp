// The help viewer: every page of the three texts with its legend and indicator, paging
// at both ends, the colours, and the caller's screen, window and cursor given back on Esc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/backend_ops.h"
#include "platform/machine/keys.h"
#include "machine.h"
#include "q_clock.h"
#include "q_funct.h"

extern const char *const help1[60];
extern const char *const help2[36];
extern const char *const help3[24];

namespace {
using namespace pc::key;
constexpr int ESC = 27;

// A fresh colour machine with the main screen state: whole-screen window, cursor hidden.
void main_state() {
  hl::reset();
  pc::console_open();
  monocga();
  scribble();
  w = 1;
  help_sw = 1;
  ins_sw = 0;
  pc::gotoxy(7, 3);
  cursor_off();
}

// Opens the viewer with these keys and stops it when it asks for one more.
void open_with(std::vector<int> keys) {
  for (int k : keys) hl::key(k);
  try {
    b200_help();
    ADD_FAILURE() << "the viewer closed";
  } catch (const hl::no_more_keys &) {
  }
}

// Cells of the help window, in its own coordinates.
std::string wtext(int c, int r, int len) { return hl::text(c + 10, r + 7, len); }
int wattr(int c, int r) { return hl::attr(c + 10, r + 7); }

// Columns 15-50 of the legend row: the page keys that can move from the page shown.
const std::string NEXT = "PgDn next page   ", PREVIOUS = "PgUp previous page ";
const std::string LEGEND_FIRST = NEXT + std::string(19, ' ');
const std::string LEGEND_MID = NEXT + PREVIOUS;
const std::string LEGEND_LAST = std::string(17, ' ') + PREVIOUS;

TEST(HelpTexts, EveryPageShowsItsLinesLegendAndIndicator) {
  const struct { int sw; const char *const *text; int lines; } cases[] = {
      {1, help1, sizeof help1 / sizeof *help1}, {2, help2, sizeof help2 / sizeof *help2},
      {3, help3, sizeof help3 / sizeof *help3}, {7, help1, 60}};  // any other value: text 1
  EXPECT_EQ(cases[0].lines, 60);
  EXPECT_EQ(cases[1].lines, 36);
  EXPECT_EQ(cases[2].lines, 24);
  for (auto c : cases) {
    const int pages = c.lines / 12;
    for (int p = 0; p < pages; ++p) {
      SCOPED_TRACE("help_sw " + std::to_string(c.sw) + ", page " + std::to_string(p + 1));
      main_state();
      help_sw = c.sw;
      open_with(std::vector<int>(p, PGDN));  // paged there, so each page covers the last
      for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(wtext(4, 4 + k, 60), c.text[p * 12 + k]);
        EXPECT_EQ(wtext(3, 4 + k, 1) + wtext(64, 4 + k, 1), "  ");
      }
      EXPECT_EQ(wtext(58, 2, 6), std::to_string(p + 1) + " of " + std::to_string(pages));
      EXPECT_EQ(wtext(15, 17, 36), p == 0 ? LEGEND_FIRST : p == pages - 1 ? LEGEND_LAST : LEGEND_MID);
    }
  }
}

TEST(HelpViewer, WindowLayoutAndColours) {
  main_state();
  open_with({});
  EXPECT_EQ(w, 11);
  EXPECT_EQ(hl::cursor_start(), 32);  // hidden
  // Frame corners and dividers, blank outer columns, all in 8 on 7.
  const struct { int c, r, ch; } frame[] = {{2, 1, 201}, {65, 1, 187}, {2, 18, 200}, {65, 18, 188},
                                            {2, 3, 199}, {3, 3, 196}, {64, 16, 196}, {65, 16, 182},
                                            {1, 1, ' '}, {66, 18, ' '}, {2, 9, 186}, {4, 4, 'W'}};
  for (auto f : frame) {
    EXPECT_EQ(hl::ch(f.c + 10, f.r + 7), f.ch) << f.c << "," << f.r;
    EXPECT_EQ(wattr(f.c, f.r), 0x78) << f.c << "," << f.r;
  }
  EXPECT_EQ(wtext(23, 2, 17), "     H E L P     ");
  EXPECT_EQ(wattr(23, 2), 0x07);  // background 8 shows as black
  EXPECT_EQ(wattr(39, 2), 0x07);
  EXPECT_EQ(wattr(40, 2), 0x78);
  EXPECT_EQ(wtext(4, 17, 11), "ESC exit   ");
  EXPECT_EQ(wattr(4, 17), 0x7E);
  EXPECT_EQ(wattr(7, 17), 0x78);
  EXPECT_EQ(wattr(15, 17), 0x7E);  // PgDn
  EXPECT_EQ(wattr(19, 17), 0x78);
  EXPECT_EQ(wattr(58, 2), 0x78);
}

TEST(HelpViewer, PagingStopsAtBothEnds) {
  auto shown = [](std::vector<int> keys) {
    main_state();
    open_with(keys);
    return screen_cells();
  };
  const auto first = shown({});
  EXPECT_EQ(shown({PGUP, PGUP}), first);
  EXPECT_EQ(shown({PGDN, PGUP}), first);
  EXPECT_EQ(shown({'x', 13, F1, UP}), first);  // other keys do nothing
  const auto last = shown({PGDN, PGDN, PGDN, PGDN});
  EXPECT_EQ(wtext(58, 2, 6), "5 of 5");
  EXPECT_EQ(shown({PGDN, PGDN, PGDN, PGDN, PGDN, PGDN}), last);
  shown({PGDN, PGDN, PGDN, PGDN, PGDN, PGUP});
  EXPECT_EQ(wtext(58, 2, 6), "4 of 5");
}

TEST(HelpViewer, EscGivesTheMainScreenBack) {
  main_state();
  const auto before = screen_cells();
  hl::keys({PGDN, PGDN, 'q', ESC});
  b200_help();
  EXPECT_EQ(hl::keys_left(), 0);
  EXPECT_EQ(screen_cells(), before);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(hl::cursor_start(), 32);  // still hidden
  EXPECT_EQ(pc::wherex(), 7);
  EXPECT_EQ(pc::wherey(), 3);
  pc::gotoxy(80, 25);  // the whole screen is the window again
  int x, y;
  pc::console_cursor(&x, &y);
  EXPECT_EQ(x, 80);
  EXPECT_EQ(y, 25);
  open_with({});  // the next opening starts on page 1
  EXPECT_EQ(wtext(58, 2, 6), "1 of 5");
}

TEST(HelpViewer, EscGivesTheFormBackWithItsCursorShape) {
  const struct { int ins, start; } cases[] = {{1, 3}, {0, 6}};
  for (auto c : cases) {
    SCOPED_TRACE("ins_sw " + std::to_string(c.ins));
    main_state();
    w = 2;
    ins_sw = c.ins;
    help_sw = 2;
    pc::window(25, 5, 78, 23);
    pc::gotoxy(12, 6);
    c.ins ? cursor_ins() : cursor_on();
    const auto before = screen_cells();
    hl::keys({PGDN, PGDN, PGDN, ESC});
    b200_help();
    EXPECT_EQ(screen_cells(), before);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(hl::cursor_start(), c.start);
    EXPECT_EQ(hl::cursor_end(), 7);
    EXPECT_EQ(pc::wherex(), 12);
    EXPECT_EQ(pc::wherey(), 6);
    pc::gotoxy(1, 1);
    int x, y;
    pc::console_cursor(&x, &y);
    EXPECT_EQ(x, 25);
    EXPECT_EQ(y, 5);
  }
}

TEST(HelpViewer, HOnTheMainScreenOpensAndEscClosesIt) {
  temp_dir d;
  write_file(d.file("a.dbf"), record("Smith", "Anna") + record("Jones", "Bob"));
  hl::reset();
  run_program({d.file("a.dbf")});
  const auto before = screen_cells();
  for (int h : {'H', 'h'}) {
    hl::reset();
    hl::keys({h, PGDN});
    run_program({d.file("a.dbf")});
    EXPECT_EQ(w, 11);
    EXPECT_EQ(wtext(58, 2, 6), "2 of 5");
    hl::reset();
    hl::keys({h, PGDN, ESC});
    run_program({d.file("a.dbf")});
    EXPECT_EQ(w, 1);
    EXPECT_EQ(screen_cells(), before);
  }
}
}  // namespace
