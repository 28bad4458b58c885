// The record forms in the real program: an add typed as real keys and saved to the file,
// a change and a find seen on the screen.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "fixture.h"
#include "vt.h"

namespace {

using FormsE2E = e2e::test;

TEST_F(FormsE2E, AddTypedAtOnceIsStoredAndSaved) {
  write(record("ADAMS"), "a.dbf");
  vt::session s(ROSTRA_BIN, opts("a.dbf"));
  ASSERT_TRUE(s.wait_text("ADAMS")) << s.dump();
  s.type("a");
  ASSERT_TRUE(s.wait_text("Add / Insert")) << s.dump();
  // One burst, as a paste: no key may be lost and none may land outside its field.
  s.type("Berg\tAnna\tF\t(555)123-4567\t12 Main St\tSpringfield\tUSA");
  ASSERT_TRUE(s.wait_cell(52, 15, U'A')) << s.dump();
  ASSERT_TRUE(s.quiet());
  EXPECT_EQ(s.text(50, 12, 14), "(555)123-4567 ") << s.dump();
  EXPECT_EQ(s.text(60, 9, 19), std::string(18, ' ') + "║");
  // The typed cells survive a resize: they are the form's data.
  s.resize(70, 20);
  ASSERT_TRUE(s.quiet());
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_text("Springfield")) << s.dump();
  s.key("F3");
  ASSERT_TRUE(s.wait_text("Berg")) << s.dump();
  s.type("S");
  s.type("x");  // its message means the save is done
  ASSERT_TRUE(s.wait_text("Wrong key pressed.")) << s.dump();
  std::time_t now = std::time(nullptr);
  char date[16];
  std::strftime(date, sizeof date, "%m/%d/%y", std::localtime(&now));
  std::string berg = record("Berg", "Anna").categ("F").phone("(555)123-4567").addr1("12 Main St")
                         .addr2("Springfield").addr3("USA").udate(date);
  EXPECT_EQ(read("a.dbf"), record("ADAMS") + berg);
  s.key("Esc");
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST_F(FormsE2E, ChangeMovesTheRecordAndFindLandsOnIt) {
  write(record("ADAMS").udate("01/02/89") + record("BERG"), "a.dbf");
  vt::session s(ROSTRA_BIN, opts("a.dbf"));
  ASSERT_TRUE(s.wait_text("BERG")) << s.dump();
  s.key("Enter");
  ASSERT_TRUE(s.wait_text("Change Record")) << s.dump();
  ASSERT_TRUE(s.quiet());
  EXPECT_EQ(s.text(50, 9, 10), "ADAMS     ");
  EXPECT_EQ(s.text(50, 16, 8), "01/02/89");
  s.type("Z");
  s.key("F3");
  ASSERT_TRUE(s.quiet());
  // The changed record took the first list line's place: the window starts with it.
  EXPECT_EQ(s.text(2, 7, 5), "ZDAMS") << s.dump();
  EXPECT_EQ(s.at(2, 7).bg, 7);
  EXPECT_EQ(s.text(2, 8, 5), "     ");
  EXPECT_EQ(s.dump().find("Change Record"), std::string::npos) << s.dump();  // the form is gone

  s.type("f");
  ASSERT_TRUE(s.wait_text("Find/Locate/Search")) << s.dump();
  s.type("zd");
  s.key("F5");
  ASSERT_TRUE(s.quiet());
  EXPECT_EQ(s.dump().find("Find/Locate"), std::string::npos) << s.dump();
  EXPECT_EQ(s.text(2, 7, 4), "BERG") << s.dump();  // found below the record before it
  EXPECT_EQ(s.text(2, 8, 5), "ZDAMS");
  EXPECT_EQ(s.at(2, 8).bg, 7);
  EXPECT_EQ(s.at(2, 7).bg, 0);
  s.key("Esc");
  ASSERT_TRUE(s.wait_text("Save the changes in Disk? (Y/N)")) << s.dump();
  s.type("n");
  EXPECT_EQ(s.wait_exit(), 0);
}

}  // namespace
