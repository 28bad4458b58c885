// The record forms: the field editor, capture from the screen, add, change and find, run
// as keys on the headless machine. Form positions here are absolute screen cells.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/machine/keys.h"
#include "machine.h"

namespace {
using namespace pc::key;
constexpr int FIELD = 0x71, FORM = 0x17;  // CLR_FIELD and CLR_FORM of the colour program

const std::string PHONE = "(   )___-____ ";

// The keys are queued before the program starts and it runs until they give out, so a test can
// check the screen and globals in the middle of a form. An empty file text means no file: the one
// left by the run before is removed.
run_result run(const std::string &file, const std::vector<int> &keys) {
  static temp_dir d;
  std::string path = d.file("f.dbf");
  std::remove(path.c_str());
  if (!file.empty()) write_file(path, file);
  hl::reset();
  for (int k : keys) hl::key(k);
  return run_program({path});
}

// Runs one more command on the state a run left behind, with these keys.
template <typename F>
void more(F command, std::vector<int> keys) {
  // There is no reset here: the list, the screen and qalloc_limit stay as the last run and the
  // test left them. Running out of keys is the normal end of a script.
  for (int k : keys) hl::key(k);
  try {
    command();
  } catch (const hl::no_more_keys &) {
  }
}

// A script of key codes: K{'A'} + "typed text" + F3.
struct K : std::vector<int> {
  using std::vector<int>::vector;
};
// The brackets matter when a K is written: K{9, RIGHT} holds two keys, Tab and Right, while K(9,
// RIGHT) is Right nine times, by vector's constructor of count and value.
K operator+(K a, const std::vector<int> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
K operator+(K a, const char *text) {
  while (*text) a.push_back(static_cast<unsigned char>(*text++));
  return a;
}
K typed(const char *text) { return K{} + text; }

std::string today_text() {
  char b[16];
  std::snprintf(b, sizeof b, "%02d/%02d/%02d", today.da_mon, today.da_day, today.da_year % 100);
  return b;
}

std::string form_msg() { return hl::text(27, 23, 31); }
// Reads 31 characters whatever the text's length, so the message constant has to be at least that
// long.
std::string msg(const char *m) { return std::string(m, 31); }
// Takes RECLEN bytes from the start of lname, past its end into the fields behind it; this relies
// on the fields lying in file order without gaps.
std::string rec(const addrrec *p) { return std::string(p->lname, RECLEN); }
std::string name_of(const addrrec *p) {
  std::string s(p->lname, sizeof p->lname);
  // For a name of blanks find_last_not_of returns npos; adding 1 wraps to 0, and the whole string
  // is erased.
  return s.erase(s.find_last_not_of(' ') + 1);
}


TEST(FieldEditor, EditingKeysOnTheLastName) {
  // x and y are the cursor's place in the form's window: 26, 5 is screen cell 50, 9, where the
  // last name starts, and the fields run down to the date at y 12. In the fourth row Up returns to
  // 26, X pushes the full name right, J falls off the end and the cursor stops at 27. Down past
  // the date comes round to the first field, but Up on the first field stays there.
  const struct { K keys; const char *field; int x, y; const char *message; } cases[] = {
      {typed("ABC"), "ABC       ", 29, 5, ""},
      {typed("ABC") + K{HOME} + typed("X"), "XBC       ", 27, 5, ""},
      {typed("ABCDEFGHIJ"), "ABCDEFGHIJ", 26, 6, ""},  // a full field moves on
      {typed("ABCDEFGHIJ") + K{UP, INS} + typed("X"), "XABCDEFGHI", 27, 5, ""},
      {typed("ABCDEFGHIJ") + K{UP, INS} + K(9, RIGHT) + typed("X"), "ABCDEFGHIX",
       26, 6, ""},   // insert on the last column replaces it
      {typed("AB") + K{LEFT, INS, INS} + typed("X"), "AX        ", 28, 5, ""},
      {typed("ABC") + K{HOME, 8}, "ABC       ", 26, 5, ""},
      {typed("ABCD") + K{LEFT, LEFT, 8}, "ACD       ", 27, 5, ""},
      {typed("ABCDEFGHIJ") + K{UP, 8}, "ABCDEFGHIJ", 26, 5, ""},
      {typed("ABCD") + K{HOME, DEL}, "BCD       ", 26, 5, ""},
      {typed("ABCDEFGHIJ") + K{UP} + K(9, RIGHT) + K{DEL},
       "ABCDEFGHI ", 35, 5, ""},  // Del on the last column blanks it and stays
      {{LEFT}, "          ", 26, 5, ""},
      {{UP}, "          ", 26, 5, ""},
      {{9}, "          ", 26, 6, ""},
      {{13, 13, 13, 13, 13, 13, 13}, "          ", 26, 12, ""},
      {K(8, DOWN), "          ", 26, 5, ""},  // past the date
      {K(7, DOWN) + typed("12345678"), "          ", 26, 5, ""},
      {typed("ABCDEFGHIJ") + K{UP} + K(10, RIGHT), "ABCDEFGHIJ", 26, 6, ""},
      {typed("A") + K{UP, DOWN, HOME}, "A         ", 26, 5, ""},
      {typed("ABC") + K{F4}, "ABC       ", 29, 5, "Wrong key pressed."},
      {typed("ABC") + K{PGUP}, "ABC       ", 29, 5, "Wrong key pressed."},
      {typed("ABC") + K{PGDN}, "ABC       ", 29, 5, "Wrong key pressed."},
      {typed("ABC") + K{1}, "ABC       ", 29, 5, "Wrong key pressed."},
      {typed("ABC") + K{127}, "ABC       ", 29, 5, "Wrong key pressed."},
      {typed("ABC") + K{200}, "ABC       ", 29, 5, "Wrong key pressed."},
      {typed("ABC") + K{200, 'D'}, "ABCD      ", 30, 5, ""},  // the next key clears it
  };
  for (const auto &c : cases) {
    run("", K{'A'} + c.keys);
    SCOPED_TRACE(testing::Message() << "field " << c.field << " after " << c.keys.size() << " keys");
    EXPECT_EQ(w, 2);
    EXPECT_EQ(hl::text(50, 9, 10), c.field);
    EXPECT_EQ(pc::wherex(), c.x);
    EXPECT_EQ(pc::wherey(), c.y);
    EXPECT_EQ(form_msg(), (std::string(c.message) + std::string(31, ' ')).substr(0, 31));
    for (int x = 50; x <= 59; ++x) EXPECT_EQ(hl::attr(x, 9), FIELD) << x;
    // nothing outside the field's cells changed
    EXPECT_EQ(hl::text(28, 9, 22), "          Last name : ");
    EXPECT_EQ(hl::text(60, 9, 18), std::string(18, ' '));
    EXPECT_EQ(hl::attr(60, 9), FORM);
    EXPECT_EQ(hl::text(50, 10, 15), std::string(15, ' '));
  }
}

TEST(FieldEditor, InsertModeShowsItsMarkerAndCursor) {
  run("", K{'A'});
  EXPECT_EQ(hl::text(74, 20, 3), "   ");
  EXPECT_EQ(hl::cursor_start(), 6);
  run("", K{'A', INS});
  EXPECT_EQ(ins_sw, 1);
  EXPECT_EQ(hl::text(74, 20, 3), "INS");
  EXPECT_EQ(hl::attr(74, 20), FIELD);
  EXPECT_EQ(hl::cursor_start(), 3);
  run("", K{'A', INS, 'X', F2});  // a store blanks the form and ends insert mode
  EXPECT_EQ(ins_sw, 0);
  EXPECT_EQ(hl::text(74, 20, 3), "   ");
  EXPECT_EQ(hl::cursor_start(), 6);
  // Insert mode left on in the add form; the change form on an empty list draws no
  // fields, and typing there overwrites, as its blank marker and its cursor say.
  run("", K{'A', INS, 27, 13} + typed("AB") + K{HOME} + typed("C"));
  EXPECT_EQ(ins_sw, 0);
  EXPECT_EQ(hl::text(50, 9, 3), "CB ");
  EXPECT_EQ(hl::text(74, 20, 3), "   ");
  EXPECT_EQ(hl::cursor_start(), 6);
}

TEST(AddForm, LayoutAndBlankFields) {
  run("", K{'A'});
  EXPECT_EQ(hl::text(42, 6, 16), "  Add / Insert  ");
  EXPECT_EQ(hl::attr(42, 6), FIELD);
  EXPECT_EQ(hl::text(25, 7, 3), "\xCC\xCD\xCD");
  EXPECT_EQ(hl::ch(78, 7), 0xB9);
  EXPECT_EQ(hl::ch(25, 19), 0xC7);
  EXPECT_EQ(hl::ch(78, 19), 0xB6);
  EXPECT_EQ(hl::text(27, 20, 44), "F1 help           F2  store & add another   ");
  EXPECT_EQ(hl::text(27, 21, 42), "F3 store & exit   ESC exit without store  ");
  EXPECT_EQ(hl::attr(27, 20), 0x12);
  EXPECT_EQ(hl::attr(29, 20), 0x17);
  EXPECT_EQ(hl::text(28, 15, 22), "Country for non USA : ");
  EXPECT_EQ(hl::attr(28, 15), FORM);
  EXPECT_EQ(hl::text(50, 12, 14), PHONE);
  EXPECT_EQ(hl::text(50, 16, 8), today_text());
  EXPECT_EQ(hl::attr(57, 16), FIELD);
  EXPECT_EQ(hl::text(50, 13, 25), std::string(25, ' '));
}

// Just the last name is typed; the phone mask and today's date, which the form filled in itself,
// go into the record as shown.
TEST(AddForm, StoresWhatTheBlankFormShows) {
  run("", K{'A'} + typed("NEW") + K{F3});
  EXPECT_EQ(w, 1);
  ASSERT_NE(HEAD, nullptr);
  EXPECT_EQ(rec(HEAD), record("NEW").phone(PHONE).udate(today_text()));
  EXPECT_EQ(CURR, HEAD);
  EXPECT_EQ(change_sw, 1);
  EXPECT_EQ(hl::text(2, 7, 3), "NEW");  // the list is redrawn with it
}

TEST(AddForm, BlankNamesStoreNothing) {
  std::string file = record("ADAMS");
  // Two Downs lead past both names to the category. A blank form already holds the phone mask and
  // the date, so whether there is something to store depends on the two names, not on the other
  // fields.
  run(file, K{'A', DOWN, DOWN} + typed("VIP") + K{F2});
  EXPECT_EQ(list_bytes(), file);
  EXPECT_EQ(name_of(CURR), "ADAMS");
  EXPECT_EQ(hl::text(50, 11, 3), "   ");  // the form is blank again
  EXPECT_EQ(change_sw, 0);
  run(file, K{'A', DOWN} + typed("Ann") + K{F2});  // a first name alone is enough
  EXPECT_EQ(list_names(), (std::vector<std::string>{"", "ADAMS"}));
  run(file, K{'A', DOWN, DOWN} + typed("VIP") + K{F3});
  EXPECT_EQ(w, 1);
  EXPECT_EQ(list_bytes(), file);
  EXPECT_EQ(change_sw, 0);
}

TEST(AddForm, TwoStoresThenEscRedrawAroundTheSecond) {
  // Esc drops the open form but not the two stores before it, and the list has to be drawn anew
  // around the last one stored, ADAMS.
  run(record("MILLER"), K{'A'} + typed("ZED") + K{F2} + typed("ADAMS") + K{F2, 27});
  EXPECT_EQ(list_names(), (std::vector<std::string>{"ADAMS", "MILLER", "ZED"}));
  EXPECT_EQ(name_of(CURR), "ADAMS");
  EXPECT_EQ(DISP, HEAD);
  EXPECT_EQ(hl::text(2, 7, 5), "ADAMS");
  EXPECT_EQ(change_sw, 1);
}

TEST(AddForm, ExistingKeyIsAskedAbout) {
  std::string file = record("ADAMS") + record("JONES").phone("(111)") + record("ZED");
  for (int answer : {'N', 'Y'}) {
    // Keys compare without regard to case, so jones meets JONES. Three Downs lead to the phone,
    // where (222) overwrites the first five cells of the mask. Y replaces the whole record, the
    // name in small letters included; N keeps the old one, yet change_sw is 1 either way.
    run(file, K{'A'} + typed("jones") + K{DOWN, DOWN, DOWN} + typed("(222)") +
                  K{F3, answer});
    SCOPED_TRACE(answer);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(list_names().size(), 3u);
    ASSERT_NE(CURR, nullptr);
    EXPECT_EQ(CURR, HEAD->next);
    std::string expect = answer == 'Y' ? record("jones").phone("(222)___-____ ").udate(today_text())
                                       : record("JONES").phone("(111)");
    EXPECT_EQ(rec(CURR), expect);
    EXPECT_EQ(change_sw, 1);
    EXPECT_EQ(row, 8);  // the list was redrawn with the bar on it
  }
}

TEST(AddForm, PromptGivesTheFormBack) {
  // The answer may be a small letter. After it the form is blank with the cursor in the last name,
  // so X stands there alone and not behind jones.
  run(record("JONES"), K{'A'} + "jones" + K{F2, 'n'} + "X");
  EXPECT_EQ(w, 2);
  EXPECT_EQ(hl::text(28, 15, 22), "Country for non USA : ");  // the cells under the prompt
  EXPECT_EQ(hl::text(25, 17, 1), "\xBA");
  EXPECT_EQ(hl::text(50, 9, 10), "X         ");  // typing goes on in the form's field
  EXPECT_EQ(hl::attr(50, 9), FIELD);
  EXPECT_EQ(list_names(), std::vector<std::string>{"JONES"});
}

TEST(ChangeForm, ShowsTheCurrentRecord) {
  run(record("ADAMS", "Ann").categ("VIP").phone("(555)123-4567").addr1("1 Main St").addr2("Town").udate("01/02/89"),
      {13});
  EXPECT_EQ(hl::text(42, 6, 17), "  Change Record  ");
  EXPECT_EQ(hl::text(27, 20, 44), "F1 help           F2  store & change next   ");
  EXPECT_EQ(hl::text(50, 9, 10), "ADAMS     ");
  EXPECT_EQ(hl::text(50, 11, 3), "VIP");
  EXPECT_EQ(hl::text(50, 16, 8), "01/02/89");  // the stored date, not today's
  EXPECT_EQ(pc::wherex(), 26);
  EXPECT_EQ(pc::wherey(), 5);
}

TEST(ChangeForm, NewNameMovesTheRecordAndF2ShowsTheNext) {
  // L overwrites the A of ADAMS, and LDAMS goes in between JONES and MILLER. The next record is
  // the one after the new place, MILLER; counted from the old place it would be JONES.
  run(record("ADAMS") + record("JONES") + record("MILLER"), K{'c'} + typed("L") + K{F2});
  EXPECT_EQ(list_names(), (std::vector<std::string>{"JONES", "LDAMS", "MILLER"}));
  EXPECT_EQ(name_of(CURR), "MILLER");
  EXPECT_EQ(hl::text(50, 9, 10), "MILLER    ");
  EXPECT_EQ(change_sw, 1);
  run(record("ADAMS") + record("JONES") + record("MILLER"), K{'c'} + typed("L") + K{F2, F3});
  EXPECT_EQ(w, 1);  // MILLER stored as it is; the list comes back around it
  EXPECT_EQ(list_names(), (std::vector<std::string>{"JONES", "LDAMS", "MILLER"}));
  EXPECT_EQ(name_of(CURR), "MILLER");
  EXPECT_EQ(hl::text(2, row, 6), "MILLER");
  EXPECT_EQ(hl::text(2, 7, 5), "LDAMS");
}

TEST(ChangeForm, F2OnTheLastRecordShowsItAgain) {
  run(record("ADAMS") + record("JONES"), K{DOWN, 'C', DOWN, DOWN} + typed("VIP") + K{F2});
  EXPECT_EQ(CURR, TAIL);
  EXPECT_EQ(rec(CURR), record("JONES").categ("VIP"));
  EXPECT_EQ(hl::text(50, 9, 10), "JONES     ");
  EXPECT_EQ(hl::text(50, 11, 3), "VIP");
  EXPECT_EQ(list_names().size(), 2u);
}

TEST(ChangeForm, CaseOnlyChangeOnTheFirstLineKeepsItsPlace) {
  // adams and ADAMS are the same key, and the record must not count as a rival of itself. No Y or
  // N follows F3 here, so a question would leave the run waiting at the prompt.
  run(record("ADAMS") + record("JONES"), K{13} + typed("adams") + K{F3});
  EXPECT_EQ(w, 1);
  EXPECT_EQ(list_names(), (std::vector<std::string>{"adams", "JONES"}));
  EXPECT_EQ(CURR, HEAD);
  EXPECT_EQ(DISP, HEAD);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(hl::text(2, 7, 5), "adams");
}

TEST(ChangeForm, EmptyListChangesNothing) {
  // F2 on an empty list clears the message that opening the form put up; nothing is stored, even
  // with text typed in.
  run("", K{13, F2});
  EXPECT_EQ(form_msg(), msg(msg_clear));
  run("", K{13});
  EXPECT_EQ(form_msg(), msg(msg_no_record));
  EXPECT_EQ(hl::text(28, 9, 22), std::string(22, ' '));  // no labels, no fields
  run("", K{13} + typed("AB") + K{F2, F3});
  EXPECT_EQ(w, 1);
  EXPECT_EQ(HEAD, nullptr);
  EXPECT_EQ(CURR, nullptr);
  EXPECT_EQ(change_sw, 0);
  EXPECT_EQ(temp_sw, 0);
}

// Out of memory, both forms store nothing: the list stays the file's and the form says so.
// F2 still moves on (add: a blank form, the current record kept; change: the next record);
// F3 closes the form on the first record.
TEST(Forms, NoMemoryStoresNothing) {
  // This local row hides the global row, the line of the bar, for the rest of the test.
  struct row {
    const char *form;
    void (*command)();
    std::string file, current_after_f2, field_after_f2;
    int change_after_f2, change_after_f3, temp_after_f3;
  };
  const row rows[] = {
      {"add", c300_add, record("ADAMS"), "ADAMS", std::string(10, ' '), 0, 0, 0},
      {"change", d400_change, record("ADAMS").phone("(111)") + record("JONES"), "JONES", "JONES     ", 1, 1, 1},
  };
  for (const row &c : rows) {
    // The list is loaded before the limit falls to 0, so what fails is the store and not the load.
    // The command is then called directly, because another run would start over.
    run(c.file, K{});
    qalloc_limit = 0;
    more(c.command, typed("NEW") + K{F2});
    EXPECT_EQ(form_msg(), msg(msg_no_space)) << c.form;
    EXPECT_EQ(list_bytes(), c.file) << c.form;
    EXPECT_EQ(name_of(CURR), c.current_after_f2) << c.form;
    EXPECT_EQ(hl::text(50, 9, 10), c.field_after_f2) << c.form;
    EXPECT_EQ(change_sw, c.change_after_f2) << c.form;
    run(c.file, K{});
    qalloc_limit = 0;
    more(c.command, typed("NEW") + K{F3});
    EXPECT_EQ(w, 1) << c.form;
    EXPECT_EQ(list_bytes(), c.file) << c.form;
    EXPECT_EQ(CURR, HEAD) << c.form;
    // The change form sets change_sw and temp_sw even though the bytes of the list stay as they
    // were.
    EXPECT_EQ(change_sw, c.change_after_f3) << c.form;
    EXPECT_EQ(temp_sw, c.temp_after_f3) << c.form;
  }
}

TEST(ChangeForm, ExistingKeyAnsweredKeepsOrReplaces) {
  std::string adams = record("ADAMS").phone("(111)"), jones = record("JONES").phone("(222)"), zed = record("ZED");
  // With N both records stay, and the current one becomes JONES, the record that was in the way.
  // With Y the changed ADAMS takes over the key with its own phone (111), the JONES with (222)
  // goes, and three records become two.
  run(adams + jones + zed, K{13} + typed("JONES") + K{F3, 'N'});
  EXPECT_EQ(w, 1);
  EXPECT_EQ(list_bytes(), adams + jones + zed);  // the record being changed is still there
  EXPECT_EQ(rec(CURR), jones);
  run(adams + jones + zed, K{13} + typed("JONES") + K{F3, 'Y'});
  EXPECT_EQ(list_bytes(), record("JONES").phone("(111)") + zed);
  EXPECT_EQ(CURR, HEAD);
  EXPECT_EQ(DISP, HEAD);
  EXPECT_EQ(hl::text(2, 7, 5), "JONES");
}

TEST(ChangeForm, ControlBytesShowAsCellsAndStoreBackUnchanged) {
  // The text is joined from pieces because a hex escape takes in the hex digits after it: B
  // written straight after \x07 would become part of the number. A is in cell 50, so bytes 7, 8,
  // 10 and 13 land in cells 51, 53, 55 and 57.
  std::string odd = record("ADAMS").addr1(std::string("A\x07") + "B\x08" + "C\n" + "D\r" + "E");
  // The first name starts at byte 10 of the record, so byte 20 shows in cell 50 + 10 = 60.
  odd[20] = '\r';  // in the first name too
  std::string file = odd + record("JONES");
  run(file, K{13});
  EXPECT_EQ(hl::ch(51, 13), 7);
  EXPECT_EQ(hl::ch(53, 13), 8);
  EXPECT_EQ(hl::ch(55, 13), 10);
  EXPECT_EQ(hl::text(56, 13, 3), "D\rE");
  EXPECT_EQ(hl::ch(60, 10), 13);
  run(file, K{13, F3});
  EXPECT_EQ(list_bytes(), file);
  run(file, K{13, F2, F2});
  EXPECT_EQ(list_bytes(), file);
}

TEST(ChangeForm, HelpOverTheForms) {
  run(record("ADAMS"), K{13, F1});
  EXPECT_EQ(help_sw, 3);
  EXPECT_EQ(w, 12);
  run(record("ADAMS"), K{'a', F1});
  EXPECT_EQ(help_sw, 2);
  EXPECT_EQ(w, 12);
}

TEST(Forms, EscRightAfterOpeningRestoresTheMainScreen) {
  auto snapshot = [] {
    std::string s;
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) s += static_cast<char>(hl::ch(x, y)), s += static_cast<char>(hl::attr(x, y));
    return s;
  };
  std::string file = record("ADAMS") + record("JONES");
  // The same run without a form gives the picture to compare with. Down puts the bar on JONES
  // first, so a wrong return to the first record would show.
  run(file, K{DOWN});
  std::string before = snapshot();
  for (int key : {int('A'), int('C'), 13, int('F')}) {
    run(file, K{DOWN, key, 'X', 27});
    SCOPED_TRACE(key);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(list_bytes(), file);
    EXPECT_EQ(CURR, HEAD->next);
    EXPECT_EQ(change_sw, 0);
    EXPECT_EQ(hl::cursor_start(), 32);  // hidden again
  }
}

std::string book() {
  return record("ADAMS", "JOHN") + record("BAKER") + record("JONES", "ANN") + record("JONES", "BOB") +
         record("MILLER");
}

std::string trimmed(const char *s, int len) {
  std::string t(s, static_cast<std::size_t>(len));
  return t.erase(t.find_last_not_of(' ') + 1);
}

// "LNAME|FNAME" of a record, blanks trimmed; "-" for none.
std::string key_of(const addrrec *p) { return p ? trimmed(p->lname, sizeof p->lname) + "|" + trimmed(p->fname, sizeof p->fname) : "-"; }

TEST(FindForm, FindsTheFirstKeyAtOrAfterTheTypedOne) {
  const struct { K keys; const char *curr, *disp; int bar; } cases[] = {
      {{}, "ADAMS|JOHN", "ADAMS|JOHN", 7},
      {typed("AAA"), "ADAMS|JOHN", "ADAMS|JOHN", 7},
      {typed("ZZZ"), "MILLER|", "MILLER|", 7},
      {typed("adams") + K{9} + typed("john"), "ADAMS|JOHN", "ADAMS|JOHN", 7},
      {typed("jones") + K{9} + typed("bob"), "JONES|BOB", "JONES|ANN", 8},
      {typed("jones"), "JONES|ANN", "BAKER|", 8},
      {typed("C"), "JONES|ANN", "BAKER|", 8},
  };
  for (const auto &c : cases) {
    run(book(), K{'F'} + c.keys + K{F5});
    SCOPED_TRACE(c.curr);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(key_of(CURR), c.curr);
    EXPECT_EQ(key_of(DISP), c.disp);
    EXPECT_EQ(row, c.bar);
    EXPECT_EQ(hl::attr(2, c.bar), 0x71);  // the bar is drawn there
    // A search sets change_sw too, although it changes no record; leaving by Esc does not.
    EXPECT_EQ(change_sw, 1);
  }
  run("", K{'f', F5});
  EXPECT_EQ(w, 1);
  EXPECT_EQ(CURR, nullptr);
  EXPECT_EQ(DISP, nullptr);
  EXPECT_EQ(change_sw, 1);
  run(book(), K{'f', 'Z', 27});
  EXPECT_EQ(key_of(CURR), "ADAMS|JOHN");
  EXPECT_EQ(change_sw, 0);
}

TEST(FindForm, LayoutFieldsAndKeys) {
  run("", K{'F'});
  EXPECT_EQ(hl::text(42, 6, 22), "  Find/Locate/Search  ");
  EXPECT_EQ(hl::text(27, 20, 19), "F5  start search   ");
  EXPECT_EQ(hl::text(27, 21, 24), "ESC exit without search ");
  EXPECT_EQ(hl::text(28, 10, 22), "         First name : ");
  EXPECT_EQ(hl::attr(28, 10), 0x12);
  EXPECT_EQ(hl::text(28, 11, 22), std::string(22, ' '));  // no category
  EXPECT_EQ(hl::text(30, 13, 7), "Note : ");
  EXPECT_EQ(hl::text(30, 18, 43), "  case, 1 to 25 characters.                ");
  EXPECT_EQ(hl::attr(50, 10), 0x21);
  // Del moves B to the left and writes a blank into the last cell, 59, which takes the field
  // colour; cell 58 keeps the colour of an unused cell.
  run("", K{'F'} + typed("AB") + K{HOME, DEL});
  EXPECT_EQ(hl::text(50, 9, 10), "B         ");
  EXPECT_EQ(hl::attr(50, 9), FIELD);
  EXPECT_EQ(hl::attr(59, 9), FIELD);  // the blank Del left
  EXPECT_EQ(hl::attr(58, 9), 0x21);
  // Fifteen characters fill the first name; the find form has no field after it, so the cursor
  // goes round to the last name.
  run("", K{'F', 9} + typed("123456789012345"));
  EXPECT_EQ(pc::wherex(), 26);
  EXPECT_EQ(pc::wherey(), 5);
  for (int key : {F1, F2, F3}) {
    run("", K{'F', 'A', key});
    EXPECT_EQ(form_msg(), msg(msg_wrong_key)) << key;
    EXPECT_EQ(w, 2);
  }
}

}  // namespace
