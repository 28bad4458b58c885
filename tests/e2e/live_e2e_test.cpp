// The screen while the program works: a print client that hangs leaves the clock running
// and the keys typed meanwhile are handled afterwards; a load of a huge file shows its
// message and ends at once on a hang-up; an endless escape sequence is one wrong key; a
// terminal's reply between keys is no key at all, however a slow link splits it, at every
// key loop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "vt.h"

namespace {

using Live = e2e::test;

bool exists(const std::string &path) { return ::access(path.c_str(), F_OK) == 0; }

// The highlight bar on row y: light grey behind, or reverse without colours.
bool bar_at(const vt::session &s, int y) { return s.at(2, y).bg == 7 || s.at(2, y).reverse; }

// The client takes the job, then hangs until the test lets it go. On vt100 the screen goes
// out through ncurses, on xterm through the direct output.
TEST_F(Live, AHangingPrintClientLeavesTheClockRunningAndTheKeysKept) {
  write(e2e::book(3));
  ASSERT_EQ(mkfifo(path("release").c_str(), 0600), 0);
  std::ofstream(path("lp")) << "#!/bin/sh\ncat >/dev/null\ntouch " << path("started") << "\nread x <"
                            << path("release") << "\n";
  chmod(path("lp").c_str(), 0755);
  for (const char *term : {"xterm-256color", "vt100"}) {
    SCOPED_TRACE(term);
    ::unlink(path("started").c_str());
    const std::string old_path = getenv("PATH") ? getenv("PATH") : "/bin:/usr/bin";
    setenv("PATH", (dir_ + ":" + old_path).c_str(), 1);
    vt::options o = opts();
    o.term = term;
    vt::session s(ROSTRA_BIN, o);
    setenv("PATH", old_path.c_str(), 1);
    started(s);

    s.type("P");
    ASSERT_TRUE(s.wait_until([&] { return exists(path("started")); })) << s.dump();
    const std::string clock = s.text(72, 2, 8);
    ASSERT_TRUE(s.wait_until([&] { return s.text(72, 2, 8) != clock; }, 3000)) << "the clock stood still";
    s.key("Up");    // "Top of Data."
    s.key("Down");  // the bar to the second line, the message cleared
    ASSERT_TRUE(s.quiet());
    EXPECT_TRUE(bar_at(s, 7));  // not handled yet

    const int release = ::open(path("release").c_str(), O_WRONLY);
    ASSERT_GE(release, 0);
    ASSERT_EQ(::write(release, "\n", 1), 1);
    ::close(release);
    ASSERT_TRUE(s.wait_until([&] { return bar_at(s, 8); })) << s.dump();
    ASSERT_TRUE(s.quiet());
    EXPECT_EQ(s.text(3, 25, 31), std::string(31, ' '));  // Up, then Down: in that order
    s.key("Esc");
    EXPECT_EQ(s.wait_exit(), 0);
  }
}

// A sparse file of 8 GiB takes minutes to load: its message shows meanwhile, and a
// hang-up or a termination ends the program at once, with nothing to keep.
TEST_F(Live, HangUpOrTerminationDuringAHugeLoadEndsAtOnce) {
  for (const bool hang_up : {true, false}) {
    SCOPED_TRACE(hang_up ? "hang-up" : "SIGTERM");
    write("");
    ASSERT_EQ(::truncate(path().c_str(), 8LL << 30), 0);
    vt::session s(ROSTRA_BIN, opts());
    ASSERT_TRUE(s.wait_text("Loading Data Base file...")) << s.dump();
    ASSERT_TRUE(s.wait_cell(74, 2, U':')) << s.dump();  // the clock runs during the load
    ASSERT_TRUE(s.running());
    if (hang_up) s.hang_up();
    else kill(s.pid(), SIGTERM);
    EXPECT_EQ(s.wait_exit(), 128 + (hang_up ? SIGHUP : SIGTERM));
    EXPECT_FALSE(exists(path("data.dbf.save")));
  }
}

// Two hundred thousand parameter bytes are one key the program does not know.
TEST_F(Live, EndlessEscapeSequenceIsOneWrongKey) {
  vt::session s(ROSTRA_BIN, opts());
  started(s);
  s.send("\x1b[" + std::string(200000, '1') + "~");
  ASSERT_TRUE(s.wait_text("Wrong key pressed.")) << s.dump();
  s.key("Up");
  ASSERT_TRUE(s.wait_text("Top of Data.")) << s.dump();
  s.key("Esc");
  EXPECT_EQ(s.wait_exit(), 0);
}

// The colour report a terminal sends when some program asked for the background colour,
// arriving in pieces between keys: no record is deleted, nothing is saved, no message.
TEST_F(Live, ATerminalsReplyBetweenKeysChangesNoRecord) {
  const std::string book = e2e::book(8);
  write(book);
  vt::session s(ROSTRA_BIN, opts());
  started(s);
  s.key("Down");
  s.send("\x1b]11;rgb:dddd/d0d0/");
  ASSERT_TRUE(s.quiet(100));
  s.send("0000\x1b\\");
  s.send("\x1bP1$r0;1m\x1b\\\x1b]10;rgb:ffff/ffff/ffff\x07");
  s.key("Down");
  ASSERT_TRUE(s.quiet());
  EXPECT_TRUE(bar_at(s, 9)) << s.dump();
  EXPECT_EQ(s.text(3, 25, 31), std::string(31, ' ')) << s.dump();
  s.key("Esc");  // no changes: no question
  EXPECT_EQ(s.wait_exit(), 0) << s.dump();
  EXPECT_EQ(read(), book);
}

// Replies, a paste and a mouse report as a slow link splits them, each piece a read and a
// pause of 30, 100 or 300 ms after it (30 ms before the next reply): their rests hold letters that are commands (c
// changes, d deletes, y and n answer the question, I and n would be typed into a field).
// In a UTF-8 locale: 7-bit, C1 as UTF-8 and raw C1 bytes.
const std::vector<std::vector<std::string>> SPLIT_REPLIES = {
    {"\x1b]11;rgb:dddd/d0d0/", "0000\x1b\\"},
    {"\x1b[", "200~ddd", "ddd\x1b[201~"},
    {"\x1b[?62;", "c"},
    {"\x1b[>41;3", "79;0c"},
    {"\x1b[12;4", "0R"},
    {"\x1b[", "I"},
    {"\x1b[?1", "u"},
    {"\x1b[?2004;2$", "y"},
    {"\x1b]lnew title n", "\x1b\\"},
    {"\x1b[<0;10;", "5M"},
    {"\xc2\x9d" "11;rgb:dddd/", "d0d0/0000\xc2\x9c"},
    {"\xc2\x9b" "200~d", "dd\xc2\x9b" "201~"},
    {"\x9b", "?62;c"},
    {"\x9d" "lnew title n", "\x9c"},
};
// In a Latin-1 locale, raw C1 bytes.
const std::vector<std::vector<std::string>> SPLIT_REPLIES_LATIN1 = {
    {"\x9d" "11;rgb:dddd/", "d0d0/0000\x9c"},
    {"\x9b" "200~d", "dd\x9b" "201~"},
    {"\x9b?62;", "c"},
    {"\x90" "1$r0m", "\x9c"},
    {"\x9d" "lnew title n", "\x9c"},
};

// Sends each reply in its pieces; the screen afterwards must be as it was.
void replies_leave_the_screen(vt::session &s, const std::vector<std::vector<std::string>> &replies) {
  static const int pauses[] = {30, 100, 300};
  ASSERT_TRUE(s.quiet());
  const std::vector<vt::cell> before = e2e::cells(s);
  int n = 0;
  for (const auto &reply : replies)
    for (std::size_t i = 0; i < reply.size(); ++i) {
      s.send(reply[i]);
      s.wait_until([] { return false; }, i + 1 < reply.size() ? pauses[n++ % 3] : 30);
    }
  ASSERT_TRUE(s.quiet(400));
  EXPECT_EQ(e2e::differing(before, e2e::cells(s)), 0) << s.dump();
}

// At the main screen, in the change form, in help and at the save question.
TEST_F(Live, SplitRepliesChangeNothingAnywhere) {
  const std::string book = e2e::book(8);
  write(book);
  vt::session s(ROSTRA_BIN, opts());
  started(s);
  s.key("Down");
  replies_leave_the_screen(s, SPLIT_REPLIES);
  EXPECT_TRUE(bar_at(s, 8)) << s.dump();
  s.key("Enter");
  ASSERT_TRUE(s.wait_text("Change Record")) << s.dump();
  replies_leave_the_screen(s, SPLIT_REPLIES);
  s.key("Esc");
  ASSERT_TRUE(s.quiet());
  s.type("H");
  ASSERT_TRUE(s.wait_text("PgDn")) << s.dump();
  replies_leave_the_screen(s, SPLIT_REPLIES);
  s.key("Esc");
  ASSERT_TRUE(s.quiet());
  s.type("D");
  ASSERT_TRUE(s.quiet());
  s.key("Esc");
  ASSERT_TRUE(s.wait_text("Save the changes in Disk? (Y/N)")) << s.dump();
  replies_leave_the_screen(s, SPLIT_REPLIES);
  s.type("n");
  EXPECT_EQ(s.wait_exit(), 0) << s.dump();
  EXPECT_EQ(read(), book);
}

TEST_F(Live, RawC1RepliesInALatin1LocaleChangeNothing) {
  const std::string book = e2e::book(8);
  write(book);
  vt::options o = opts();
  o.latin1 = true;
  o.env = {"LOCPATH=" + latin1_locale(), "LANG=en_US.ISO-8859-1"};
  vt::session s(ROSTRA_BIN, o);
  started(s);
  replies_leave_the_screen(s, SPLIT_REPLIES_LATIN1);
  s.type("D");
  ASSERT_TRUE(s.quiet());
  s.key("Esc");
  ASSERT_TRUE(s.wait_text("Save the changes in Disk? (Y/N)")) << s.dump();
  replies_leave_the_screen(s, SPLIT_REPLIES_LATIN1);
  s.type("n");
  EXPECT_EQ(s.wait_exit(), 0) << s.dump();
  EXPECT_EQ(read(), book);
}

}  // namespace
