// Terminals that are not UTF-8 (a VT100 on a serial line, the console in a Latin-1 locale,
// LANG=C): the frame through the terminal's line-drawing set, the letters the locale's
// character set has as its own bytes, '?' for the rest, and never a byte of UTF-8. The
// ISO-8859-1 locale is made for the test with localedef.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fixture.h"
#include "vt.h"

namespace {

using Charset = e2e::test;

TEST_F(Charset, NonUtf8TerminalsGetTheirOwnCharacters) {
  write(record("M\x81ller", "Fran\x87ois").addr1("\x9c" "5 \xe0 \xab").udate("12/01/26"));  // ü ç £ α ½
  const std::string locales = latin1_locale();
  for (const char *term : {"vt100", "linux"}) {
    for (const bool latin1 : {false, true}) {
      SCOPED_TRACE(std::string(term) + (latin1 ? " ISO-8859-1" : " LANG=C"));
      vt::options o = opts();
      o.term = term;
      o.latin1 = true;  // the terminal shows what a byte is in ISO-8859-1
      o.env = latin1 ? std::vector<std::string>{"LOCPATH=" + locales, "LANG=en_US.ISO-8859-1"}
                     : std::vector<std::string>{"LANG=C"};
      vt::session s(ROSTRA_BIN, o);
      started(s);
      // The double frame as the set's single lines.
      EXPECT_EQ(s.at(1, 1).ch, U'┌') << s.dump();
      EXPECT_EQ(s.at(2, 1).ch, U'─');
      EXPECT_EQ(s.at(80, 1).ch, U'┐');
      EXPECT_EQ(s.at(1, 3).ch, U'│');
      EXPECT_EQ(s.at(1, 4).ch, U'├');
      EXPECT_EQ(s.at(80, 6).ch, U'┤');  // ╢
      EXPECT_EQ(s.at(1, 24).ch, U'└');
      EXPECT_NE(s.row(2).find("Address/Phone Data Base"), std::string::npos);
      // Letters: the locale's own where it has them, else '?' (α); £ is in the line-drawing
      // set too.
      const std::string row = s.row(7);
      for (const char *want : {latin1 ? "Müller" : "M?ller", latin1 ? "François" : "Fran?ois", latin1 ? "£5 ? ½" : "£5 ? ?"})
        EXPECT_NE(row.find(want), std::string::npos) << want << " in\n" << s.dump();
      for (unsigned char c : s.raw())
        if (c >= 0x80) {
          ASSERT_TRUE(latin1 && c >= 0xA0) << "byte " << int(c) << " sent: UTF-8 or a control byte";
        }
      s.key("Esc");
      EXPECT_EQ(s.wait_exit(), 0);
    }
  }
}

}  // namespace
