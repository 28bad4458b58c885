// Program entry and the command loop: the command line, the keys of the main screen and
// the way out.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/machine/keys.h"
#include "machine.h"

namespace {
// A fresh folder as the working directory for one test; the old one comes back after.
struct in_temp_dir {
  temp_dir d;
  std::string old = std::filesystem::current_path().string();
  in_temp_dir() { std::filesystem::current_path(d.path); }
  ~in_temp_dir() { std::filesystem::current_path(old); }
};

TEST(CommandLine, NameLengthAndArgumentCount) {
  temp_dir d;
  std::string base = d.path + "/";
  std::string name40 = base + std::string(40 - base.size(), 'n');
  std::string name41 = name40 + "x";
  const struct { std::vector<std::string> args; int code; std::string out; std::string db; } cases[] = {
      {{name40}, -1, "", name40},
      {{name41}, 2, "File name too long. (Max 40 ch)", ""},
      {{"a.b", "c"}, 3, std::string("Too many argument.") + std::string(13, ' '), ""},
      {{name41, "c"}, 3, std::string("Too many argument.") + std::string(13, ' '), ""},
  };
  for (const auto &c : cases) {
    hl::reset();
    auto r = run_program(c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.args[0];
    EXPECT_EQ(hl::plain_output(), c.out);
    if (c.code >= 0) {
      EXPECT_FALSE(pc::console_is_open());  // the terminal is untouched
    } else {
      EXPECT_EQ(std::string(database), c.db);
    }
  }
}

// --help and --version alone are answered on standard output before anything is drawn; a
// data file of such a name is given with a path.
TEST(CommandLine, HelpAndVersion) {
  const struct { std::vector<std::string> args; int code; std::string out; } cases[] = {
      {{"--help"}, 0, "Usage: rostra [FILE]\n"},
      {{"--version"}, 0, "rostra "},
      {{"--help", "x"}, 3, "Too many argument."},
  };
  for (const auto &c : cases) {
    hl::reset();
    auto r = run_program(c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.args[0];
    EXPECT_EQ(hl::plain_output().find(c.out), 0u) << hl::plain_output();
    EXPECT_FALSE(pc::console_is_open());
  }
  in_temp_dir d;
  write_file("--help", record("HELPFILE"));
  hl::reset();
  run_program({"./--help"});
  EXPECT_EQ(list_names(), std::vector<std::string>{"HELPFILE"});
}

TEST(CommandLine, WithoutArgumentUsesTheDefaultFileHere) {
  in_temp_dir d;
  write_file("rostra.dbf", record("HERE"));
  hl::reset();
  run_program({});
  EXPECT_EQ(std::string(database), "rostra.dbf");
  EXPECT_EQ(list_names(), std::vector<std::string>{"HERE"});
}

TEST(CommandLoop, WrongKeysAndMessagesLastUntilTheNextKey) {
  temp_dir d;
  using namespace pc::key;
  for (int key : {HOME, END, LEFT, RIGHT, INS, DEL, 9, F1, int('x'), int('Z'), 200}) {
    hl::reset();
    hl::key(key);
    run_program({d.file("none.dbf")});
    EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_wrong_key, 31)) << key;
  }
  hl::reset();
  hl::keys({'x', pc::key::UP});  // the Up's own message replaces the old one
  run_program({d.file("none.dbf")});
  EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_top, 31));
}

TEST(CommandLoop, EscAsksOnlyAfterAChange) {
  temp_dir d;
  write_file(d.file("a.dbf"), record("ADAMS") + record("BAKER"));
  struct { std::initializer_list<int> keys; int code; std::string file; } cases[] = {
      {{27}, 0, record("ADAMS") + record("BAKER")},            // no question
      {{'D', 27, 'x', 27, 'n'}, 0, record("ADAMS") + record("BAKER")},  // only Y or N answer
      {{'D', 27, 'Y'}, 0, record("BAKER")},
      {{'D', 's', 27}, 0, record("BAKER")},                     // saved: no question
  };
  for (auto &c : cases) {
    write_file(d.file("a.dbf"), record("ADAMS") + record("BAKER"));
    hl::reset();
    hl::keys(c.keys);
    auto r = run_program({d.file("a.dbf")});
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(hl::keys_left(), 0);
    EXPECT_EQ(read_file(d.file("a.dbf")), c.file);
    free_list();
  }
}

TEST(CommandLoop, ExitQuestionBoxAndWhatItCovers) {
  temp_dir d;
  write_file(d.file("a.dbf"), record("ADAMS") + record("BAKER"));
  hl::reset();
  hl::keys({'D', 27});
  run_program({d.file("a.dbf")});  // stops inside the question, waiting for Y or N
  EXPECT_EQ(hl::text(25, 16, 31), std::string(msg_save_change, 31));
  EXPECT_EQ(hl::attr(25, 16), 0x5A);
  EXPECT_EQ(hl::ch(22, 15), 214);
  EXPECT_EQ(hl::attr(22, 15), 0x52);
  EXPECT_EQ(hl::attr(21, 15), 0x57);
  EXPECT_EQ(hl::bells(), 1);
}
}  // namespace
