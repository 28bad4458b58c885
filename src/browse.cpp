// The main screen: its fixed frame and legend, the fourteen-line list window with the
// highlight bar, and the commands that move through the list and delete from it.
#include "q_funct.h"
#include "rostra.h"

using namespace pc;

static char buff_line[79];
static char buff_high_line[157];

// The columns of a list line: the record field, where it starts on the line and how much
// of it shows. The cell after each of the first four is a gap that stays character 0.
static const struct { int field, pos, shown; } list_col[5] = {
    {FLD_LNAME, 0, 9}, {FLD_FNAME, 10, 15}, {FLD_PHONE, 26, 14}, {FLD_ADDR1, 41, 20}, {FLD_ADDR2, 62, 16}};

// Writes n cells of s from the cursor on, each as its character, never as a control.
static void put_cells(const char *s, int len) {
  for (int i = 0; i < len; ++i) putcell(static_cast<unsigned char>(s[i]));
}

static void put_times(int c, int count) {
  for (int i = 0; i < count; ++i) putch(c);
}

void main_screen() {
  clrscr();
  qboxtwo(1, 1, 80, 24, CLR_SCREEN);
  gotoxy(1, 4), putch(204), put_times(205, 78), putch(185);
  gotoxy(1, 21), putch(204), put_times(205, 78), putch(185);
  gotoxy(1, 6), putch(199), put_times(196, 78), putch(182);
  gotoxy(57, 3), cputs("  Press H for help.    ");
  qfcolor(CLR_HEADER);
  gotoxy(2, 5), cputs("Last-name First-name        Telephone           Address");
  gotoxy(65, 5), cputs("City/State/Zip ");
  qscolor(CLR_BAR);
  gotoxy(20, 2), cputs("  Address/Phone Data Base  ");
  qbcolor(0);
  gotoxy(3, 22);
  qfcolor(CLR_LEGEND_TEXT), cputs("Cursor ");
  qfcolor(CLR_LEGEND_KEY), putch(24), putch(25);
  qfcolor(CLR_LEGEND_TEXT), putch('/');
  qfcolor(CLR_LEGEND_KEY), cputs("PgUp");
  qfcolor(CLR_LEGEND_TEXT), putch('/');
  qfcolor(CLR_LEGEND_KEY), cputs("PgDn   ENTER");
  qfcolor(CLR_LEGEND_TEXT), cputs("-select,view,change  ");
  qfcolor(CLR_LEGEND_KEY), putch('L');
  qfcolor(CLR_LEGEND_TEXT), cputs("-label print  ");
  qfcolor(CLR_LEGEND_KEY), putch('P');
  qfcolor(CLR_LEGEND_TEXT), cputs("-print lists");
  gotoxy(3, 23);
  static const char *const legend23[][2] = {
      {"H", "-help   "},   {"A", "-add,insert  "},   {"C", "-change  "}, {"D", "-delete  "},
      {"F", "-find,locate   "}, {"S", "-save   "}, {"ESC", "-exit"}};
  for (const auto &piece : legend23) {
    qfcolor(CLR_LEGEND_KEY), cputs(piece[0]);
    qfcolor(CLR_LEGEND_TEXT), cputs(piece[1]);
  }
}

// Forms the list line of a record and writes it at column 2 of screen row y.
static void list_line(const addrrec *p, int y) {
  for (const auto &c : list_col) qfieldcpy(buff_line + c.pos, field_at(p, c.field), c.shown);
  gotoxy(2, y);
  put_cells(buff_line, 78);
}

void display_14_rec() {
  buff_line[78] = 0;
  qclrbuf(buff_line);
  qscolor(CLR_LIST);
  addrrec *p = DISP;
  for (int y = 7; y <= 20; ++y) {
    if (p) {
      list_line(p, y);
      p = p->next;
    } else {
      gotoxy(2, y);
      put_times(' ', 78);
    }
  }
  high_light();
}

// Paints the bar over the bar row, keeping the unpainted cells to put back later.
void high_light() {
  gotoxy(col, row);
  pc::gettext(2, row, 79, row, buff_high_line);
  qscolor(CLR_BAR);
  for (int i = 0; i < 78; ++i) putcell(static_cast<unsigned char>(buff_high_line[2 * i]));
  qscolor(CLR_LIST);
  for (int k = 0; k < 4; ++k) gotoxy(2 + list_col[k].pos + list_col[k].shown, row), putch(' ');
  gotoxy(col, row);
}

static void remove_bar() { puttext(2, row, 79, row, buff_high_line); }

void display_14_dn1() {
  qscolor(CLR_LIST);
  remove_bar();
  movetext(2, 8, 79, 20, 2, 7);
  list_line(CURR, 20);
  high_light();
}

void display_14_up1() {
  qscolor(CLR_LIST);
  remove_bar();
  movetext(2, 7, 79, 19, 2, 8);
  list_line(DISP, 7);
  high_light();
}

// Places the window so that the current record is one of its fourteen lines.
void set_disp() {
  if (!DISP) {
    DISP = CURR;
    return;
  }
  int steps = 0;
  addrrec *p = DISP;
  while (p && p != CURR) p = p->next, ++steps;
  if (p && CURR && steps <= 13) {
    row = 7 + steps;
  } else {
    DISP = CURR;
    row = 7;
  }
}

void g700_up() {
  if (!CURR || !CURR->prev) {
    qmsg(msg_top);
  } else if (CURR == DISP) {
    DISP = CURR = CURR->prev;
    display_14_up1();
  } else {
    CURR = CURR->prev;
    remove_bar();
    if (row > 7) --row;
    high_light();
  }
}

void h750_down() {
  if (!CURR || !CURR->next) {
    qmsg(msg_bottom);
  } else if (row == 20) {
    CURR = CURR->next;
    DISP = DISP->next;
    display_14_dn1();
  } else {
    CURR = CURR->next;
    remove_bar();
    ++row;
    high_light();
  }
}

void i800_pgup() {
  if (!DISP || !DISP->prev) {
    qmsg(msg_top);
    return;
  }
  for (int i = 0; i < 14; ++i)
    if (DISP->prev) DISP = DISP->prev;
  CURR = DISP;
  row = 7;
  display_14_rec();
}

void j900_pgdn() {
  if (DISP == TAIL) {
    qmsg(msg_bottom);
    return;
  }
  for (int i = 0; i < 14; ++i)
    if (DISP->next) DISP = DISP->next;
  CURR = DISP;
  row = 7;
  display_14_rec();
}

// Deletes the current record at once; the bar stays on its row where it can.
void e500_delete() {
  addrrec *gone = CURR;
  if (!gone) {  // nothing to delete: the list stays as it is
    qmsg(msg_empty_file);
    return;
  }
  if (gone->next) {
    CURR = gone->next;
  } else if (gone->prev) {
    CURR = gone->prev;
    if (row > 7) --row;
  } else {
    CURR = DISP = nullptr;
  }
  if (gone == DISP) DISP = CURR;
  change_sw = 1;
  qremove(gone);
  set_disp();
  display_14_rec();
}
