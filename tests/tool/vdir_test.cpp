// The vdir export beside other programs: a directory they write to is refused with a
// pointer to the sync, and a card of the tool's that another program changed is neither
// rewritten nor removed, only named. Killed at each step of its batch, the export leaves
// every card whole, old or new, and the next run finishes the job (a new vdir too).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "core/core.h"
#include "tool_run.h"
#include "vcard/vcard.h"

namespace {

// Every file of a directory and its bytes, the batch's hidden temporary files left out.
std::map<std::string, std::string> contents(const std::string &dir) {
  std::map<std::string, std::string> m;
  for (const auto &e : std::filesystem::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.find("~rostra-tmp") == std::string::npos) m[n] = read_file(e.path().string());
  }
  return m;
}

const record berg = record("Berg", "Anna").phone("(612)555-0147").udate("03/15/24");
const record cole = record("Cole", "Ben").phone("555-0101").udate("03/15/24");
const record smith = record("Smith", "John").phone("555-0100").udate("03/15/24");

std::string card_name(const std::string &rec) { return own_uuid(record_uid(rec.data(), 0)) + ".vcf"; }

void put_before_end(std::string &card, const std::string &lines) { card.insert(card.rfind("END:VCARD"), lines); }

}  // namespace

// A directory with a card of another program in it is not exported into at all.
TEST(ToolVdir, RefusesADirectoryOfOtherPrograms) {
  struct row {
    const char *name, *file, *card;
  } rows[] = {
      {"another UID", "kim.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:4f1c1d5e-7b5a-4c1e-9a6f-0c2d3e4f5a6b\r\nFN:Kim\r\nEND:VCARD\r\n"},
      {"no UID", "x.VCF", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:X\r\nEND:VCARD\r\n"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    temp_dir d;
    write_file(d.file("rostra.dbf"), berg + smith);
    ASSERT_EQ(run_tool({"export", "--format", "vdir", "book"}, d.path).code, 0);
    write_file(d.file(std::string("book/") + r.file), r.card);
    auto before = contents(d.file("book"));
    write_file(d.file("rostra.dbf"), record(berg).phone("(612)555-0199"));
    tool_result t = run_tool({"export", "--format", "vdir", "book"}, d.path);
    EXPECT_EQ(t.code, EXIT_DATA);
    EXPECT_EQ(t.out, "");
    EXPECT_NE(t.err.find(std::string("book holds cards of other programs (") + r.file + ")"), std::string::npos) << t.err;
    EXPECT_NE(t.err.find("use 'rostra-tool sync book'"), std::string::npos) << t.err;
    EXPECT_EQ(contents(d.file("book")), before);
  }
}

// Berg's record changes and Smith's goes; their cards were changed by another program in
// one way or another and stay as they are, named; Cole's card is updated as usual.
TEST(ToolVdir, LeavesCardsAnotherProgramChanged) {
  struct row {
    const char *name;
    std::function<void(std::string &card)> change;
    const char *said;
  } rows[] = {
      {"an e-mail added", [](std::string &c) { put_before_end(c, "EMAIL:a@example.org\r\n"); }, "it holds EMAIL"},
      {"a grouped label", [](std::string &c) { put_before_end(c, "item1.X-ABLABEL:home\r\n"); },
       "it holds ITEM1.X-ABLABEL"},
      {"a phone of a type", [](std::string &c) { c.replace(c.find("TEL;VALUE=text"), 14, "TEL;TYPE=cell"); },
       "it holds TEL;TYPE=CELL"},
      {"a second phone", [](std::string &c) { put_before_end(c, "TEL;VALUE=text:555-0177\r\n"); },
       "it holds TEL twice"},
      {"another PRODID",
       [](std::string &c) { c.replace(c.find("-//ROSTRA"), 26, "-//Apple Inc.//iPhone OS 17.2//EN"); },
       "its PRODID is -//Apple Inc.//iPhone OS 17.2//EN"},
      {"two cards in the file", [](std::string &c) { c += c; }, "it holds 2 cards"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    temp_dir d;
    write_file(d.file("rostra.dbf"), berg + cole + smith);
    ASSERT_EQ(run_tool({"export", "--format", "vdir", "book"}, d.path).code, 0);
    std::map<std::string, std::string> changed;
    for (const record *rec : {&berg, &smith}) {
      std::string path = d.file("book/" + card_name(*rec)), card = read_file(path);
      r.change(card);
      write_file(path, card);
      changed[card_name(*rec)] = card;
    }
    write_file(d.file("rostra.dbf"), record(berg).phone("(612)555-0199") + record(cole).phone("555-0202"));
    tool_result t = run_tool({"export", "--format", "vdir", "book"}, d.path);
    EXPECT_EQ(t.code, EXIT_DATA);
    EXPECT_EQ(t.out, "1 written, 0 unchanged, 0 removed in book\n");
    for (const auto &c : changed) {
      EXPECT_EQ(read_file(d.file("book/" + c.first)), c.second);
      EXPECT_NE(t.err.find("book/" + c.first + " was changed by another program (" + r.said +
                           "): it is neither rewritten nor removed"),
                std::string::npos)
          << t.err;
    }
    EXPECT_NE(read_file(d.file("book/" + card_name(cole))).find("TEL;VALUE=text:555-0202\r\n"), std::string::npos);
  }
}

// A card of the tool's in two files: neither file is rewritten, the record is named.
TEST(ToolVdir, LeavesAUidInTwoFiles) {
  temp_dir d;
  write_file(d.file("rostra.dbf"), berg);
  ASSERT_EQ(run_tool({"export", "--format", "vdir", "book"}, d.path).code, 0);
  std::string card = read_file(d.file("book/" + card_name(berg)));
  write_file(d.file("book/copy.vcf"), card);
  write_file(d.file("rostra.dbf"), record(berg).phone("(612)555-0199"));
  tool_result t = run_tool({"export", "--format", "vdir", "book"}, d.path);
  EXPECT_EQ(t.code, EXIT_DATA);
  EXPECT_NE(t.err.find("its UID is also in "), std::string::npos) << t.err;
  EXPECT_EQ(contents(d.file("book")), (std::map<std::string, std::string>{{card_name(berg), card}, {"copy.vcf", card}}));
}

// Killed at each step of its batch (two cards changed, one new, one removed), the export
// leaves every card its old or its new self, whole; before the renames the directory is
// as it was. The next export finishes the job and clears the temporary files away.
TEST(ToolVdir, KilledAtEachStep) {
  const std::string old_book = berg + cole + smith;
  const std::string new_book = record("Adams", "Ann").phone("555-0111") + record(berg).phone("(612)555-0199") +
                               record(cole).addr1("1 Main St");
  temp_dir want;
  write_file(want.file("rostra.dbf"), new_book);
  ASSERT_EQ(run_tool({"export", "--format", "vdir", "book"}, want.path).code, 0);
  const auto after = contents(want.file("book"));
  for (const char *at : {"written", "durable", "renamed", "renamed:3", "removed", "synced"}) {
    SCOPED_TRACE(at);
    temp_dir d;
    write_file(d.file("rostra.dbf"), old_book);
    ASSERT_EQ(run_tool({"export", "--format", "vdir", "book"}, d.path).code, 0);
    const auto before = contents(d.file("book"));
    write_file(d.file("rostra.dbf"), new_book);
    run_opts o;
    o.env = {std::string("ROSTRA_TOOL_KILL_AT=") + at};
    tool_result k = run_cmd({ROSTRA_TOOL_BIN, "export", "--format", "vdir", "book"}, d.path, o);
    ASSERT_EQ(k.code, 128 + 9) << k.err;
    auto now = contents(d.file("book"));
    if (std::string(at) == "written" || std::string(at) == "durable") {
      EXPECT_EQ(now, before);
    }
    for (const auto &c : now) {
      bool old_one = before.count(c.first) && before.at(c.first) == c.second;
      bool new_one = after.count(c.first) && after.at(c.first) == c.second;
      EXPECT_TRUE(old_one || new_one) << c.first << ":\n" << c.second;
    }
    tool_result again = run_tool({"export", "--format", "vdir", "book"}, d.path);
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(contents(d.file("book")), after);
    for (const auto &e : std::filesystem::directory_iterator(d.file("book")))
      EXPECT_EQ(e.path().filename().string().find("~rostra-tmp"), std::string::npos) << e.path();
  }
}

// A new vdir (few cards, and more than the batch keeps open) killed at each step: before the
// directory beside it takes the new one's place the vdir is empty, after it every card is
// there, whole. The next export finishes the job and clears away what was left beside it.
TEST(ToolVdir, ANewVdirKilledAtEachStep) {
  for (int n : {3, 70}) {
    std::string book;
    for (int i = 0; i < n; ++i) book += record("Berg", "Anna " + std::to_string(i)).phone("555-0100");
    temp_dir want;
    write_file(want.file("rostra.dbf"), book);
    ASSERT_EQ(run_tool({"export", "--format", "vdir", "book"}, want.path).code, 0);
    const auto after = contents(want.file("book"));
    ASSERT_EQ(after.size(), std::size_t(n));
    for (const char *at : {"written", "durable", "renamed", "renamed:2", "synced"}) {
      SCOPED_TRACE(std::to_string(n) + " " + at);
      temp_dir d;
      write_file(d.file("rostra.dbf"), book);
      run_opts o;
      o.env = {std::string("ROSTRA_TOOL_KILL_AT=") + at};
      tool_result k = run_cmd({ROSTRA_TOOL_BIN, "export", "--format", "vdir", "book"}, d.path, o);
      ASSERT_EQ(k.code, 128 + 9) << k.err;
      const bool early = std::string(at) == "written" || std::string(at) == "durable";
      const std::map<std::string, std::string> none;
      EXPECT_EQ(contents(d.file("book")), early ? none : after);
      tool_result again = run_tool({"export", "--format", "vdir", "book"}, d.path);
      EXPECT_EQ(again.code, 0) << again.err;
      EXPECT_EQ(contents(d.file("book")), after);
      for (const auto &e : std::filesystem::recursive_directory_iterator(d.path))
        EXPECT_EQ(e.path().filename().string().find("~rostra-tmp"), std::string::npos) << e.path();
    }
  }
}

// A directory that a sync keeps in step, with this data file or another, is not exported
// into: the export would take the sync's cards of the tool's for its own.
TEST(ToolVdir, RefusesADirectoryASyncKeeps) {
  temp_dir d;
  run_opts o;
  o.env = {"XDG_STATE_HOME=" + d.file("state")};
  write_file(d.file("rostra.dbf"), berg + smith);
  write_file(d.file("other.dbf"), cole);
  std::filesystem::create_directory(d.file("book"));
  tool_result s = run_cmd({ROSTRA_TOOL_BIN, "sync", "book", "rostra.dbf"}, d.path, o);
  ASSERT_EQ(s.code, 0) << s.err;
  auto before = contents(d.file("book"));
  ASSERT_EQ(before.size(), 2u);
  for (const char *data : {"rostra.dbf", "other.dbf"}) {
    SCOPED_TRACE(data);
    tool_result t = run_cmd({ROSTRA_TOOL_BIN, "export", "--format", "vdir", "book", data}, d.path, o);
    EXPECT_EQ(t.code, EXIT_DATA);
    EXPECT_NE(t.err.find("book is kept in step by a sync (its state is in " + d.file("state/rostra/sync/")),
              std::string::npos) << t.err;
    EXPECT_NE(t.err.find("): nothing is exported"), std::string::npos) << t.err;
    EXPECT_NE(t.err.find("use 'rostra-tool sync book'"), std::string::npos) << t.err;
    EXPECT_EQ(contents(d.file("book")), before);
  }
}
