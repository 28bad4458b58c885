// The help viewer: a framed, paged window over the main screen or a form, and the three
// help texts it shows. Reads only the keyboard and writes only the console.
#include <cstddef>

#include "popup.h"
#include "q_funct.h"
#include "rostra.h"

using namespace pc;

// The texts have external linkage so that tests can compare the screen with them.
extern const char *const help1[60];  // main screen, 5 pages
// A const array at namespace scope is private to its file unless an earlier declaration says
// extern, so these declarations, not the definitions below, make the names visible to the linker.
// The bounds must match the number of lines in the definitions, or the file does not compile.
extern const char *const help2[36];  // add form, 3 pages
extern const char *const help3[24];  // change form, 2 pages

constexpr const char *const help1[] = {
    "Welcome to ROSTRA, the address and telephone book for your  ",
    "terminal. It keeps all your addresses in one file, sorted   ",
    "by last name and first name, and shows them 14 at a time.   ",
    "                                                            ",
    "PgDn and PgUp page through this help; ESC takes you back to ",
    "where you were. The pages that follow tell what each key of ",
    "the main screen does; F1 gives help in the add/change form. ",
    "                                                            ",
    "Nothing goes to your file until you save with S. A save     ",
    "writes a new file and replaces the old one only once it is  ",
    "complete, so a save that fails leaves your file as it was   ",
    "and your changes still marked unsaved.                      ",
    // page 2
    "ROSTRA runs on any terminal of at least 80 columns and 25   ",
    "rows. Use rostra on a colour terminal and rostram on a      ",
    "monochrome one; either works on both kinds of terminal.     ",
    "                                                            ",
    "Without a name the program works on rostra.dbf in the       ",
    "current directory and creates it at the first save. Give any",
    "other name to use that file: rostra /home/anna/friends.dbf  ",
    "                                                            ",
    "The main screen shows 14 records in short form. Move the bar",
    "up and down by a line or a page, and select the current     ",
    "record to view or change all of its details.                ",
    "                                                            ",
    // page 3
    "The options of the main screen (the menu below it) are:     ",
    "                                                            ",
    "Cursor -- Up and Down move the bar by one record; PgUp and  ",
    "          PgDn move by a page of 14 records.                ",
    "                                                            ",
    "H ------- opens this help window.                           ",
    "                                                            ",
    "S ------- saves all additions and changes to the disk; the  ",
    "          forms only store them in memory.                  ",
    "                                                            ",
    "ESC ----- leaves the program. Unsaved changes are offered   ",
    "          first for saving; a failed save keeps ROSTRA open.",
    // page 4
    "C/Enter - selects the current record to view its details    ",
    "          and change them.                                  ",
    "                                                            ",
    "A ------- adds new records. Where the bar stands does not   ",
    "          matter: each record is inserted at its sorted     ",
    "          place in the list.                                ",
    "                                                            ",
    "D ------- deletes the current (highlighted) record, if any. ",
    "                                                            ",
    "F ------- finds a record or moves to a position. When the   ",
    "          name is not found, the next record whose key is   ",
    "          greater than the one typed becomes current.       ",
    // page 5
    "L ------- prints the mailing label of the current record in ",
    "          four lines: names, street, city and zip, country. ",
    "          With an empty list nothing is printed.            ",
    "                                                            ",
    "          The first line holds the first and last name in   ",
    "          emphasized print, first name first. A last name   ",
    "          that begins with \"*\" prints the last-name field   ",
    "          first, without the \"*\", so that the two name      ",
    "          fields can hold a company name.                   ",
    "                                                            ",
    "P ------- prints a listing of all records, one record per   ",
    "          line, double spaced in condensed print.           ",
};
// Each \" is two characters in the source but one on the screen, so a line with quotes looks too
// long here and is still 60. The text leans on the widths in layout.h: three letters for the
// category, and a phone pattern of 13 characters in a field of 14.
constexpr const char *const help2[] = {
    "          << Add new Record(s) >>                           ",
    "                                                            ",
    "This reduced window enters new records. It is page editing: ",
    "move the cursor to any position and type or change the data ",
    "inside the highlighted input areas. Del, Ins and Backspace  ",
    "work as well; Ins switches insert mode on and off.          ",
    "                                                            ",
    "F2 stores the record and blanks the form for the next one;  ",
    "F3 stores it and closes the form. Records are kept in memory",
    "sorted by last and first name, usable at once, but must be  ",
    "saved with S to be on disk. A name that is already there    ",
    "asks whether to replace it; ESC leaves without storing.     ",
    // page 2
    "          << Add Fields: Name, Category, Phone >>           ",
    "                                                            ",
    "The last and first names are the keys of a record: records  ",
    "are sorted by last name, then first name, and upper and     ",
    "lower case count as the same. Blank names are not stored.   ",
    "                                                            ",
    "The category is free for your own reference, for example    ",
    "\"REL\" for relative, \"BUS\" for business, \"FRI\" for friend.   ",
    "                                                            ",
    "The telephone field starts out as \"(   )___-____\", but you  ",
    "can change or clear it: the format is only a suggestion and ",
    "any text that fits can be typed.                            ",
    // page 3
    "          << Add Fields: Address, Last update >>            ",
    "                                                            ",
    "The three address lines are usually the street, the city    ",
    "and zip, and the country, but they may be used freely:      ",
    "all three are printed on the mailing label just as they     ",
    "are typed. For example, an address abroad can take two      ",
    "lines for the street and the third for the city and zip     ",
    "code, or a company can put a department on the first line.  ",
    "                                                            ",
    "The last-update date starts out as today's date. It can be  ",
    "changed freely, or used as an effective date of your own;   ",
    "the change form keeps whatever date the field shows.        ",
};
// With two pages this is the shortest text. fill_help_x counts on a second page: it offers PgDn on
// the first one without looking at the length.
constexpr const char *const help3[] = {
    "          << Change Record General >>                       ",
    "                                                            ",
    "This screen shows all the details of the current record and ",
    "lets you move around and change any field. F2 stores it and ",
    "shows the next record, F3 stores it and closes the form.    ",
    "                                                            ",
    "Changing the last or first name (the sort keys) takes the   ",
    "old record out and inserts the new one at its place; it     ",
    "becomes the current record and may then be the first of the ",
    "14 on the main screen. If another record has the new name   ",
    "and you decline to replace it, your record stays unchanged. ",
    "                                                            ",
    // page 2
    "          << Change Record General - continued >>           ",
    "                                                            ",
    "A change of case alone is not a key change, but the data are",
    "stored as typed: changing a name from a lower-case to a     ",
    "capital initial keeps the record in its place and stores the",
    "name as you typed it.                                       ",
    "                                                            ",
    "Storing in the add and change forms only keeps the data in  ",
    "memory, where they can be used at once. To keep them on     ",
    "disk for later use, use the save option S of the main       ",
    "screen. ESC in a form leaves it without storing.            ",
    "                                                            ",
};

// True when every line is 60 printable characters and the lines fill whole pages of 12.
template <std::size_t N>
constexpr bool whole_pages(const char *const (&text)[N]) {
  // The pager steps by 12 and disp_help_text reads 12 lines without a check, so a short last page
  // would be read past its end. For example, 59 % 12 = 11 fails here.
  if (N % 12 != 0) return false;
  for (const char *line : text) {
    int len = 0;
    // Accepting only ' ' to '~' makes one byte one column, so the length counted is the width on
    // the screen. A byte above 127 fails whether char is signed (negative, so below ' ') or
    // unsigned (above '~').
    for (; line[len] != 0; ++len)
      if (line[len] < ' ' || line[len] > '~') return false;
    // A shorter line would leave the tail of the previous page visible; one longer by two or more
    // would run into the frame at column 65.
    if (len != 60) return false;
  }
  return true;
}
// whole_pages alone would accept 48 or 72 lines, so the count is pinned as well: b200_help carries
// the same 60, 36 and 24 as literals. A text that grows by a page needs its new number here, in
// the extern declaration and in b200_help.
static_assert(sizeof help1 / sizeof *help1 == 60 && whole_pages(help1), "main-screen help: 60 lines of 60");
static_assert(sizeof help2 / sizeof *help2 == 36 && whole_pages(help2), "add-form help: 36 lines of 60");
static_assert(sizeof help3 / sizeof *help3 == 24 && whole_pages(help3), "change-form help: 24 lines of 60");

static char buff_window_h[popup_bytes(11, 8, 76, 25)];  // the 66 x 18 cells under the help window
// The corners repeat those given to popup_bytes; change both together, or the buffer no longer
// fits the window. They are screen positions, while the drawing below counts from 1 inside the
// window: its column 2 is screen column 12.
static popup help_box = {11, 8, 76, 25, buff_window_h, {}};

// A divider across the frame on window row y: single line joined to the double sides.
static void help_divider(int y) {
  gotoxy(2, y);
  putch(199);
  // These 62 cells lie between the joints on columns 2 and 65, where qboxtwo draws the sides; a
  // frame of another width needs all of these numbers changed.
  for (int x = 3; x <= 64; ++x) putch(196);
  putch(182);
}

// The dividers split the inside of the frame into the title on row 2, the twelve text rows 4 to 15
// and the legend on row 17.
static void qhelpbox() {
  qboxtwo(2, 1, 65, 18, CLR_HELP);
  qscolor(CLR_HELP);
  help_divider(3);
  help_divider(16);
}

// One legend piece: the key name in the key colour, then its words in the word colour.
static void help_legend(const char *key, const char *words) {
  // The background is not set here: both callers call qbcolor first. Output runs on from the
  // cursor, so successive pieces join up without a gotoxy.
  qfcolor(CLR_HELP_KEY);
  cputs(key);
  qfcolor(CLR_HELP_KEY_TEXT);
  cputs(words);
}

// Draws what is the same on all pages, so b200_help needs it only once, after the frame.
static void fill_help() {
  gotoxy(23, 2);
  qscolor(CLR_HELP_TITLE);
  cputs("     H E L P     ");
  qbcolor(CLR_HELP_LEGEND_BG);
  gotoxy(4, 17);
  // These 11 characters fill columns 4 to 14 and end just before column 15, where fill_help_x
  // starts.
  help_legend("ESC", " exit   ");
}

// The page keys that can move from page hn, and "page of pages" in the top edge.
static void fill_help_x(int hn, int maxh) {
  qbcolor(CLR_HELP_LEGEND_BG);
  gotoxy(15, 17);
  // All three branches write 36 cells, columns 15 to 50: 4 + 13 for PgDn and 4 + 15 for PgUp.
  // Blanks of the same width stand in for a key that cannot move, so the old words are covered.
  if (hn == 0) {
    help_legend("PgDn", " next page   ");
    help_legend("    ", "               ");
  } else if (hn + 12 >= maxh) {
    // The last page of 60 lines starts at 48, and 48 + 12 >= 60 leads here. b200_help lets PgDn
    // through on the opposite test, so legend and key agree.
    help_legend("    ", "             ");
    help_legend("PgUp", " previous page ");
  } else {
    help_legend("PgDn", " next page   ");
    help_legend("PgUp", " previous page ");
  }
  gotoxy(58, 2);
  cprintf("%1d of %1d", hn / 12 + 1, maxh / 12);
}

// Each line fills all 60 columns, so a page covers the one before without clearing.
static void disp_help_text(int num) {
  // A value other than 2 or 3 gives the main-screen text. b200_help picks maxh by the same rule,
  // and the two must stay in step, or num + k could pass the end of a shorter text.
  const char *const *text = help_sw == 2 ? help2 : help_sw == 3 ? help3 : help1;
  // Needed on each call, because the legend drawn before it leaves its own colours set.
  qscolor(CLR_HELP);
  for (int k = 0; k < 12; ++k) {
    gotoxy(4, 4 + k);
    cputs(text[num + k]);
  }
}

// Opens the help chosen by help_sw over the caller, pages with PgUp and PgDn until Esc,
// then gives the caller back its cells, window, cursor position and cursor shape.
void b200_help() {
  // The caller sets help_sw beforehand; it is read again for each page drawn, so it must not
  // change while the help is open.
  cursor_off();
  int hn = 0;
  // 1 (main screen) becomes 11 and 2 (a form) becomes 12. qmsg stays silent for both, and the end
  // of this function can still tell the callers apart.
  w = w + 10;
  int maxh = help_sw == 2 ? 36 : help_sw == 3 ? 24 : 60;
  qpopup_open(&help_box);
  qscolor(CLR_HELP);
  clrscr();
  qhelpbox();
  fill_help();
  fill_help_x(hn, maxh);
  disp_help_text(hn);
  // Esc is tested before the body, so it draws nothing more. Keys other than the two page keys
  // only repaint the legend.
  for (int key = qgetkey(); key != 27; key = qgetkey()) {
    // Codes 329 and 337 are PgUp and PgDn, as in dispatch(). In the 24-line text PgDn moves 0 to
    // 12; a second one fails 12 + 12 < 24 and the page stays.
    if (key == 329 && hn > 11) {
      hn -= 12;
      disp_help_text(hn);
    } else if (key == 337 && hn + 12 < maxh) {
      hn += 12;
      disp_help_text(hn);
    }
    fill_help_x(hn, maxh);
  }
  if (w == 11) {
    w = 1;  // the main screen keeps its cursor hidden
  } else {
    // A form was typing when help opened, so its cursor returns in the shape that ins_sw calls
    // for.
    w = 2;
    if (ins_sw == 1) cursor_ins();
    else cursor_on();
  }
  qpopup_close(&help_box);
}
