// --help and --version of the real programs: plain text on standard output and exit code
// 0, with no screen drawn and the terminal left as it was.
#include <gtest/gtest.h>

#include "fixture.h"

namespace {

class Usage : public e2e::test {};

TEST_F(Usage, HelpAndVersionDrawNoScreen) {
  const struct { const char *bin, *arg, *first; } cases[] = {
      {ROSTRA_BIN, "--help", "Usage: rostra [FILE]"},
      {ROSTRAM_BIN, "--help", "Usage: rostram [FILE]"},
      {ROSTRA_BIN, "--version", "rostra "},
  };
  for (const auto &c : cases) {
    vt::options o = opts();
    o.args = {c.arg};
    vt::session s(c.bin, o);
    EXPECT_EQ(s.wait_exit(), 0) << c.arg;
    EXPECT_EQ(s.raw().find('\x1b'), std::string::npos) << c.arg << ": the terminal was written to";
    EXPECT_EQ(s.raw().find(c.first), 0u) << s.raw();
    EXPECT_TRUE(vt::same_termios(s.termios_at_start(), s.termios_now()));
  }
}

}  // namespace
