// The record forms: the pop-up form window whose fields are cells of the text screen,
// the editing keys inside them, their capture from video memory, and add, change, find.
// Works in the form window's coordinates; the rectangle moves take absolute ones.
#include <initializer_list>
#include <cstring>

#include "popup.h"
#include "q_funct.h"
#include "rostra.h"

using namespace pc;

// The form kit, used only by the three commands below.
void qsubbox();
void qsubfil();
void display_change();
void set_max_col(int y);
void qcursor();
void qcursorf();
void echo_char(int intch);
void key_bs();
void key_del();
void key_ins();
addrrec *qstore();
void qstorex(char *chp, const vcell *intp, int i);
void fill_add();
void fill_change();
void fill_find();
void qfind();

// The form window, in absolute screen coordinates: what it covers and where it works.
constexpr int FORM_L = 25, FORM_T = 5, FORM_R = 78, FORM_B = 23;
static_assert(sizeof buff_window == popup_bytes(FORM_L, FORM_T, FORM_R, FORM_B), "the cells under the form");
static popup form_box = {FORM_L, FORM_T, FORM_R, FORM_B, buff_window, {}};

// In the window: record field k on row FIELD_ROW + k from column FIELD_COL, its label
// before it from column LABEL_COL; the insert marker at (INS_X, INS_Y).
constexpr int FIELD_ROW = 5, FIELD_COL = 26, LABEL_COL = 4, INS_X = 50, INS_Y = 16;
constexpr int LAST_ROW = FIELD_ROW + NFIELDS - 1;

// Screen column and row of a window position.
static int scr_x(int x) { return FORM_L - 1 + x; }
static int scr_y(int y) { return FORM_T - 1 + y; }

// Last column of field k.
static int field_end(int k) { return FIELD_COL + rec_field[k].width - 1; }

// The video cell where field k begins: the capture reads the fields from there.
static vcell *field_cell(int k) {
  int x = scr_x(FIELD_COL), y = scr_y(FIELD_ROW + k);
  return far_add(screen, static_cast<unsigned>(((y - 1) * COLS + (x - 1)) * 2));
}

static const char field_label[NFIELDS][23] = {
    "          Last name : ", "         First name : ", "           Category : ",
    "       Phone number : ", "     Street address : ", "    City & Zip code : ",
    "Country for non USA : ", "   Last change date : "};

// Last column of the field on window row y; 0 off the field rows.
static int last_col(int y) { return y >= FIELD_ROW && y <= LAST_ROW ? field_end(y - FIELD_ROW) : 0; }

static void put_blanks(int count) {
  for (int i = 0; i < count; ++i) putch(' ');
}

// Opens the form window over the main screen, keeping what it covers.
static void open_form() {
  w = 2;
  temp_sw = 0;
  cursor_on();
  qpopup_open(&form_box);
  qscolor(CLR_FORM);
  clrscr();
  qsubbox();
}

// Puts the main screen back; a form that changed the list redraws it around CURR.
static void close_form() {
  w = 1;
  qpopup_close(&form_box);
  cursor_off();
  if (temp_sw == 1) {
    set_disp();
    display_14_rec();
  }
}

void qsubbox() {
  qboxtwo(1, 1, 54, 18, CLR_FORM);
  qscolor(CLR_FORM);
  gotoxy(1, 3);
  putch(204);
  for (int i = 0; i < 52; ++i) putch(205);
  putch(185);
  gotoxy(1, 15);
  putch(199);
  for (int i = 0; i < 52; ++i) putch(196);
  putch(182);
}

static void put_labels() {
  qscolor(CLR_FORM);
  for (int k = 0; k < NFIELDS; ++k) {
    gotoxy(LABEL_COL, FIELD_ROW + k);
    cputs(field_label[k]);
  }
}

// A freshly filled form is in overwrite mode: marker cleared, normal cursor.
static void end_insert() {
  qscolor(CLR_FIELD);
  gotoxy(INS_X, INS_Y);
  put_blanks(3);
  ins_sw = 0;
  cursor_on();
}

void qsubfil() {
  put_labels();
  qscolor(CLR_FIELD);
  for (int k = 0; k < FLD_UDATE; ++k) {
    gotoxy(FIELD_COL, FIELD_ROW + k);
    if (k == FLD_PHONE)
      cputs(phone_template);
    else
      put_blanks(rec_field[k].width);
  }
  gotoxy(FIELD_COL, FIELD_ROW + FLD_UDATE);
  cprintf("%02d/%02d/%02d", today.da_mon, today.da_day, today.da_year % 100);
  end_insert();
}

// Shows CURR's fields. Each stored byte becomes one cell, controls included, so that a
// later store gives back exactly the bytes the user did not touch.
void display_change() {
  put_labels();
  qscolor(CLR_FIELD);
  for (int k = 0; k < NFIELDS; ++k) {
    gotoxy(FIELD_COL, FIELD_ROW + k);
    const char *f = field_at(CURR, k);
    for (int j = 0; j < rec_field[k].width; ++j) putcell(static_cast<unsigned char>(f[j]));
  }
  end_insert();
}

void set_max_col(int y) {
  if (last_col(y)) max_col = last_col(y);
}

// Keeps the cursor on the add and change forms' fields: past a field's end is the start
// of the next one, past the date the last name, off the fields the last name.
void qcursor() {
  int x = wherex(), y = wherey();
  if (x < FIELD_COL) x = FIELD_COL;
  if (!last_col(y)) {
    x = FIELD_COL, y = FIELD_ROW;
  } else if (x > last_col(y)) {
    x = FIELD_COL;
    y = y == LAST_ROW ? FIELD_ROW : y + 1;
  }
  gotoxy(x, y);
}

// The same for the find form's two fields, the last and first name of the key.
void qcursorf() {
  int x = wherex(), y = wherey();
  if (x < FIELD_COL) x = FIELD_COL;
  if (y != FIELD_ROW && y != FIELD_ROW + 1) {
    x = FIELD_COL, y = FIELD_ROW;
  } else if (x > last_col(y)) {
    x = FIELD_COL;
    y = y == FIELD_ROW ? FIELD_ROW + 1 : FIELD_ROW;
  }
  gotoxy(x, y);
}

// One typed character into the cell under the cursor; in insert mode the rest of the
// field moves right first and its last character is lost.
void echo_char(int intch) {
  int x = wherex(), y = wherey();
  if (intch < 32 || intch > 126) {
    qmsg(msg_wrong_key);
    return;
  }
  if (ins_sw == 1) {
    set_max_col(y);
    movetext(scr_x(x), scr_y(y), scr_x(max_col) - 1, scr_y(y), scr_x(x) + 1, scr_y(y));
    gotoxy(x, y);
  }
  qscolor(CLR_FIELD);
  putch(intch);
}

// Deletes the character left of the cursor and closes up the field.
void key_bs() {
  int x = wherex(), y = wherey();
  if (x <= FIELD_COL) return;
  set_max_col(y);
  movetext(scr_x(x), scr_y(y), scr_x(max_col), scr_y(y), scr_x(x) - 1, scr_y(y));
  qscolor(CLR_FIELD);
  gotoxy(max_col, y);
  putch(' ');
  gotoxy(x - 1, y);
}

// Deletes the character under the cursor and closes up the field.
void key_del() {
  int x = wherex(), y = wherey();
  if (x <= FIELD_COL - 1) return;
  set_max_col(y);
  movetext(scr_x(x) + 1, scr_y(y), scr_x(max_col), scr_y(y), scr_x(x), scr_y(y));
  qscolor(CLR_FIELD);
  gotoxy(max_col, y);
  putch(' ');
  gotoxy(x, y);
}

// Insert mode on or off: the flag, the "INS" marker and the cursor shape together.
void key_ins() {
  int x = wherex(), y = wherey();
  qscolor(CLR_FIELD);
  gotoxy(INS_X, INS_Y);
  if (ins_sw == 1) {
    ins_sw = 0;
    cursor_on();
    put_blanks(3);
  } else {
    ins_sw = 1;
    cursor_ins();
    cputs("INS");
  }
  gotoxy(x, y);
}

// Copies the characters of i screen cells; the colours are not part of the data.
void qstorex(char *chp, const vcell *intp, int i) {
  for (int k = 0; k < i; ++k) chp[k] = static_cast<char>(static_cast<std::uint16_t>(intp[k]) & 0xFF);
}

// A new record, made CURR, holding what the eight fields show; null without memory.
addrrec *qstore() {
  addrrec *p = qalloc();
  if (!p) return nullptr;
  CURR = p;
  for (int k = 0; k < NFIELDS; ++k) {
    scrpt = field_cell(k);
    qstorex(field_at(p, k), scrpt, rec_field[k].width);
  }
  return p;
}

// Movement and editing keys shared by the three forms; 0 when k is none of them.
static int edit_key(int k) {
  int x = wherex(), y = wherey();
  switch (k) {
    case 8: key_bs(); break;
    case 9: case 13: case key::DOWN: gotoxy(FIELD_COL, y + 1); break;
    case key::UP: gotoxy(FIELD_COL, y - 1); break;
    case key::HOME: gotoxy(FIELD_COL, FIELD_ROW); break;
    case key::LEFT: gotoxy(x - 1, y); break;
    case key::RIGHT: gotoxy(x + 1, y); break;
    case key::INS: key_ins(); break;
    case key::DEL: key_del(); break;
    default: return 0;
  }
  return 1;
}

// The key loop of every form, until one of its keys clears cont_sw. Each pass puts the
// cursor on a field (keep), reads a key and blanks the message line; the form's own keys
// (own: 1 when it took the key) come first, then Esc, the editing keys, a typed character.
static void form_loop(void (*keep)(), int (*own)(int k)) {
  while (cont_sw == 1) {
    keep();
    ch = qgetkey();
    qmsg(msg_clear);
    if (own(ch)) continue;
    if (ch == 27)
      cont_sw = 0;
    else if (!edit_key(ch))
      echo_char(ch);
  }
}

// A key legend line: two key names, each followed by what it does.
static void legend(int y, const char *k1, const char *t1, const char *k2, const char *t2) {
  gotoxy(3, y);
  qfcolor(CLR_FORM_KEY);
  cputs(k1);
  qfcolor(CLR_FORM_KEY_TEXT);
  cputs(t1);
  if (!k2) return;
  qfcolor(CLR_FORM_KEY);
  cputs(k2);
  qfcolor(CLR_FORM_KEY_TEXT);
  cputs(t2);
}

static void title(const char *text) {
  qscolor(CLR_FIELD);
  gotoxy(18, 2);
  cputs(text);
}

void fill_add() {
  title("  Add / Insert  ");
  qbcolor(CLR_FORM_LEGEND_BG);
  legend(16, "F1", " help           ", "F2", "  store & add another   ");
  legend(17, "F3", " store & exit   ", "ESC", " exit without store  ");
}

void fill_change() {
  title("  Change Record  ");
  qbcolor(CLR_FORM_LEGEND_BG);
  legend(16, "F1", " help           ", "F2", "  store & change next   ");
  legend(17, "F3", " store & exit   ", "ESC", " exit without store  ");
}

// Add form store: a record with blank names is dropped, any other is linked in at its
// sorted place (an existing key is asked about by qinsert).
static void add_store() {
  if (!qstore()) return;
  if (qkeycomp(msg_clear, CURR->lname) == 0) {
    qfree(CURR);
    CURR = PREV;
    return;
  }
  qinsert(CURR);
  temp_sw = 1;
  change_sw = 1;
}

// The add form's own keys. Every key first notes CURR, which a dropped capture puts back.
static int add_keys(int k) {
  PREV = CURR;
  switch (k) {
    case key::F1: help_sw = 2; b200_help(); return 1;
    case key::F2: add_store(); qsubfil(); return 1;
    case key::F3: add_store(); cont_sw = 0; return 1;
  }
  return 0;
}

void c300_add() {
  open_form();
  qsubfil();
  fill_add();
  cont_sw = 1;
  form_loop(qcursor, add_keys);
  close_form();
}

// The record other than skip whose key qinsert would meet as equal to rec's once skip
// is out of the list; null when it would link rec in.
static addrrec *same_key(const addrrec *skip, const addrrec *rec) {
  addrrec *first = HEAD == skip ? HEAD->next : HEAD;
  addrrec *last = TAIL == skip ? TAIL->prev : TAIL;
  if (!first) return nullptr;
  if (qkeycomp(first->lname, rec->lname) > 0 || qkeycomp(last->lname, rec->lname) < 0) return nullptr;
  addrrec *p = first;
  while (p == skip || qkeycomp(p->lname, rec->lname) < 0) p = p->next;
  return qkeycomp(p->lname, rec->lname) == 0 ? p : nullptr;
}

// Change form store: the screen's record replaces CURR at its sorted place. It is
// captured, and an existing key asked about, before CURR leaves the list, so that no
// memory or a declined replacement keeps the record being changed as it was.
static void change_store() {
  addrrec *old = CURR;
  addrrec *neu = qstore();
  if (!neu) return;  // CURR is still the record being changed
  addrrec *other = same_key(old, neu);
  if (other) {
    t = getfield(msg_ins_fail);
    if (t == 1) {
      std::memcpy(other->lname, neu->lname, RECLEN);
      qset_origin(other, qorigin(old));  // the record changed took the other's place
      if (DISP == old) DISP = other;
      qremove(old);
    }
    qfree(neu);
    CURR = other;
    return;
  }
  bool was_disp = DISP == old;
  qset_origin(neu, qorigin(old));  // the same record, changed
  qremove(old);
  qinsert(neu);
  if (was_disp) DISP = CURR;
}

// The change form's own keys; with an empty list F2 and F3 store nothing.
static int change_keys(int k) {
  switch (k) {
    case key::F1: help_sw = 3; b200_help(); return 1;
    case key::F2:
      if (!CURR) return 1;
      change_store();
      if (CURR->next) CURR = CURR->next;
      display_change();
      temp_sw = change_sw = 1;
      return 1;
    case key::F3:
      cont_sw = 0;
      if (!CURR) return 1;
      change_store();
      temp_sw = change_sw = 1;
      return 1;
  }
  return 0;
}

void d400_change() {
  open_form();
  fill_change();
  if (!CURR) {  // nothing is drawn, and insert mode is off as its marker and cursor show
    qmsg(msg_no_record);
    ins_sw = 0;
  } else {
    display_change();
  }
  cont_sw = 1;
  form_loop(qcursor, change_keys);
  close_form();
}

void fill_find() {
  title("  Find/Locate/Search  ");
  qbcolor(CLR_FORM_LEGEND_BG);
  legend(16, "F5 ", " start search   ", nullptr, nullptr);
  legend(17, "ESC", " exit without search ", nullptr, nullptr);
  qscolor(CLR_FIND_LABEL);
  for (int k : {FLD_LNAME, FLD_FNAME}) gotoxy(LABEL_COL, FIELD_ROW + k), cputs(field_label[k]);
  qscolor(CLR_FIND_FIELD);
  for (int k : {FLD_LNAME, FLD_FNAME}) gotoxy(FIELD_COL, FIELD_ROW + k), put_blanks(rec_field[k].width);
  static const char *const note[] = {
      "  Here we are going to find the very record", "  that we want,  or locate  to the next one",
      "  that is greater than the key.   So please", "  specify the key, ignoring the upper/lower",
      "  case, 1 to 25 characters.                "};
  qscolor(CLR_FORM);
  gotoxy(6, 9);
  cputs("Note : ");
  for (int i = 0; i < 5; ++i) {
    gotoxy(6, 10 + i);
    cputs(note[i]);
  }
  qscolor(CLR_FIELD);
  gotoxy(INS_X, INS_Y);
  put_blanks(3);
  ins_sw = 0;
  gotoxy(FIELD_COL, FIELD_ROW);
}

// Makes the first record whose key is at or after the typed one current (the last
// record when all are smaller), with the record before it on the first list line.
void qfind() {
  for (int k : {FLD_LNAME, FLD_FNAME}) {
    scrpt = field_cell(k);
    qstorex(buffer + rec_field[k].offset, scrpt, rec_field[k].width);
  }
  if (!HEAD) return;
  if (qkeycomp(HEAD->lname, buffer) > 0) {
    CURR = DISP = HEAD;
    return;
  }
  if (qkeycomp(TAIL->lname, buffer) < 0) {
    CURR = DISP = TAIL;
    return;
  }
  addrrec *p = HEAD;
  while (qkeycomp(p->lname, buffer) < 0) p = p->next;
  CURR = p;
  DISP = p->prev ? p->prev : p;
}

// The find form's one key of its own: F5 searches and closes the form.
static int find_keys(int k) {
  if (k != key::F5) return 0;
  qfind();
  temp_sw = change_sw = 1;
  cont_sw = 0;
  return 1;
}

void f600_find() {
  open_form();
  fill_find();
  cont_sw = 1;
  form_loop(qcursorf, find_keys);
  close_form();
}
