// The record forms: the pop-up form window whose fields are cells of the text screen,
// the editing keys inside them, their capture from video memory, and add, change, find.
// Works in the form window's coordinates; the rectangle moves take absolute ones.
#include <cstring>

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

// The eight fields, in record order: window row 5 + k, from column 26.
static const int field_width[8] = {10, 15, 3, 14, 25, 25, 20, 8};
static const int field_end[8] = {35, 40, 28, 39, 50, 50, 45, 33};
static const char field_label[8][23] = {
    "          Last name : ", "         First name : ", "           Category : ",
    "       Phone number : ", "     Street address : ", "    City & Zip code : ",
    "Country for non USA : ", "   Last change date : "};
static const char phone_template[] = "(   )___-____ ";

static int main_x, main_y;  // the main screen's cursor while a form is open

// Last column of the field on window row y; 0 off the field rows.
static int last_col(int y) { return y >= 5 && y <= 12 ? field_end[y - 5] : 0; }

// The eight text fields of a record, in stored order.
static void fields_of(addrrec *p, char *f[8]) {
  char *all[8] = {p->lname, p->fname, p->categ, p->phone, p->addr1, p->addr2, p->addr3, p->udate};
  for (int k = 0; k < 8; ++k) f[k] = all[k];
}

static void put_blanks(int count) {
  for (int i = 0; i < count; ++i) putch(' ');
}

// Opens the form window over the main screen, keeping what it covers.
static void open_form() {
  main_x = wherex();
  main_y = wherey();
  w = 2;
  temp_sw = 0;
  cursor_on();
  pc::gettext(25, 5, 78, 23, buff_window);
  window(25, 5, 78, 23);
  qscolor(CLR_FORM);
  clrscr();
  qsubbox();
}

// Puts the main screen back; a form that changed the list redraws it around CURR.
static void close_form() {
  w = 1;
  window(1, 1, 80, 25);
  puttext(25, 5, 78, 23, buff_window);
  gotoxy(main_x, main_y);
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
  for (int k = 0; k < 8; ++k) {
    gotoxy(4, 5 + k);
    cputs(field_label[k]);
  }
}

// A freshly filled form is in overwrite mode: marker cleared, normal cursor.
static void end_insert() {
  qscolor(CLR_FIELD);
  gotoxy(50, 16);
  put_blanks(3);
  ins_sw = 0;
  cursor_on();
}

void qsubfil() {
  put_labels();
  qscolor(CLR_FIELD);
  for (int k = 0; k < 7; ++k) {
    gotoxy(26, 5 + k);
    if (k == 3)
      cputs(phone_template);
    else
      put_blanks(field_width[k]);
  }
  gotoxy(26, 12);
  cprintf("%02d/%02d/%02d", today.da_mon, today.da_day, today.da_year % 100);
  end_insert();
}

// Shows CURR's fields. Each stored byte becomes one cell, controls included, so that a
// later store gives back exactly the bytes the user did not touch.
void display_change() {
  put_labels();
  qscolor(CLR_FIELD);
  char *f[8];
  fields_of(CURR, f);
  for (int k = 0; k < 8; ++k) {
    gotoxy(26, 5 + k);
    for (int j = 0; j < field_width[k]; ++j) putcell(static_cast<unsigned char>(f[k][j]));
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
  if (x < 26) x = 26;
  if (!last_col(y)) {
    x = 26, y = 5;
  } else if (x > last_col(y)) {
    x = 26;
    y = y == 12 ? 5 : y + 1;
  }
  gotoxy(x, y);
}

// The same for the find form's two fields.
void qcursorf() {
  int x = wherex(), y = wherey();
  if (x < 26) x = 26;
  if (y != 5 && y != 6) {
    x = 26, y = 5;
  } else if (x > last_col(y)) {
    x = 26;
    y = y == 5 ? 6 : 5;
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
    movetext(x + 24, y + 4, max_col + 23, y + 4, x + 25, y + 4);
    gotoxy(x, y);
  }
  qscolor(CLR_FIELD);
  putch(intch);
}

// Deletes the character left of the cursor and closes up the field.
void key_bs() {
  int x = wherex(), y = wherey();
  if (x <= 26) return;
  set_max_col(y);
  movetext(x + 24, y + 4, max_col + 24, y + 4, x + 23, y + 4);
  qscolor(CLR_FIELD);
  gotoxy(max_col, y);
  putch(' ');
  gotoxy(x - 1, y);
}

// Deletes the character under the cursor and closes up the field.
void key_del() {
  int x = wherex(), y = wherey();
  if (x <= 25) return;
  set_max_col(y);
  movetext(x + 25, y + 4, max_col + 24, y + 4, x + 24, y + 4);
  qscolor(CLR_FIELD);
  gotoxy(max_col, y);
  putch(' ');
  gotoxy(x, y);
}

// Insert mode on or off: the flag, the "INS" marker and the cursor shape together.
void key_ins() {
  int x = wherex(), y = wherey();
  qscolor(CLR_FIELD);
  gotoxy(50, 16);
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
  char *f[8];
  fields_of(p, f);
  for (int k = 0; k < 8; ++k) {
    scrpt = far_add(screen, static_cast<unsigned>(1378 + 160 * k));
    qstorex(f[k], scrpt, field_width[k]);
  }
  return p;
}

// Movement and editing keys shared by the three forms; 0 when k is none of them.
static int edit_key(int k) {
  int x = wherex(), y = wherey();
  switch (k) {
    case 8: key_bs(); break;
    case 9: case 13: case 336: gotoxy(26, y + 1); break;
    case 328: gotoxy(26, y - 1); break;
    case 327: gotoxy(26, 5); break;
    case 331: gotoxy(x - 1, y); break;
    case 333: gotoxy(x + 1, y); break;
    case 338: key_ins(); break;
    case 339: key_del(); break;
    default: return 0;
  }
  return 1;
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

void c300_add() {
  open_form();
  qsubfil();
  fill_add();
  cont_sw = 1;
  while (cont_sw == 1) {
    qcursor();
    ch = qgetkey();
    qmsg(msg_clear);
    PREV = CURR;
    switch (ch) {
      case 315: help_sw = 2; b200_help(); break;
      case 316: add_store(); qsubfil(); break;
      case 317: add_store(); cont_sw = 0; break;
      case 27: cont_sw = 0; break;
      default: if (!edit_key(ch)) echo_char(ch);
    }
  }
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
      if (DISP == old) DISP = other;
      qremove(old);
    }
    qfree(neu);
    CURR = other;
    return;
  }
  bool was_disp = DISP == old;
  qremove(old);
  qinsert(neu);
  if (was_disp) DISP = CURR;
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
  while (cont_sw == 1) {
    qcursor();
    ch = qgetkey();
    qmsg(msg_clear);
    switch (ch) {
      case 315: help_sw = 3; b200_help(); break;
      case 316:
        if (!CURR) break;
        change_store();
        if (CURR->next) CURR = CURR->next;
        display_change();
        temp_sw = change_sw = 1;
        break;
      case 317:
        cont_sw = 0;
        if (!CURR) break;
        change_store();
        temp_sw = change_sw = 1;
        break;
      case 27: cont_sw = 0; break;
      default: if (!edit_key(ch)) echo_char(ch);
    }
  }
  close_form();
}

void fill_find() {
  title("  Find/Locate/Search  ");
  qbcolor(CLR_FORM_LEGEND_BG);
  legend(16, "F5 ", " start search   ", nullptr, nullptr);
  legend(17, "ESC", " exit without search ", nullptr, nullptr);
  qscolor(CLR_FIND_LABEL);
  gotoxy(4, 5);
  cputs(field_label[0]);
  gotoxy(4, 6);
  cputs(field_label[1]);
  qscolor(CLR_FIND_FIELD);
  gotoxy(26, 5);
  put_blanks(10);
  gotoxy(26, 6);
  put_blanks(15);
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
  gotoxy(50, 16);
  put_blanks(3);
  ins_sw = 0;
  gotoxy(26, 5);
}

// Makes the first record whose key is at or after the typed one current (the last
// record when all are smaller), with the record before it on the first list line.
void qfind() {
  scrpt = far_add(screen, 1378);
  qstorex(buffer, scrpt, 10);
  scrpt = far_add(screen, 1538);
  qstorex(buffer + 10, scrpt, 15);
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

void f600_find() {
  open_form();
  fill_find();
  cont_sw = 1;
  while (cont_sw == 1) {
    qcursorf();
    ch = qgetkey();
    qmsg(msg_clear);
    switch (ch) {
      case 319:
        qfind();
        temp_sw = change_sw = 1;
        cont_sw = 0;
        break;
      case 27: cont_sw = 0; break;
      default: if (!edit_key(ch)) echo_char(ch);
    }
  }
  close_form();
}
