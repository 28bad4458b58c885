// Which record is whose card: the data file's journal, written by the store's saves, tells
// the sync what became of each record; without it a record is linked only where the match
// is sure, and the rest is held (nothing deleted, nothing made, named). Then the sync's
// state: any byte of it changed makes a first sync that deletes and doubles nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "book/book.h"
#include "platform/files/dfile.h"
#include "store.h"
#include "store_journal.h"
#include "sync/sync_p.h"
#include "sync_kit.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using sync_kit::card_with;
using sync_kit::cards;

struct run_out {
  int code;
  std::string out, err;
};

// The sync run in this process against the state under d.
run_out sync_here(const temp_dir &d, const std::string &dir = "book") {
  setenv("XDG_STATE_HOME", d.file("state").c_str(), 1);
  std::string was = fs::current_path();
  fs::current_path(d.path);
  std::strcpy(database, "rostra.dbf");
  sync_opts o;
  o.dir = dir;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run_out r;
  r.code = run_sync(o);
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  while (HEAD) qremove(HEAD);  // as the tool's process ends: the next load starts from an empty store
  pc::frelease();
  fs::current_path(was);
  unsetenv("XDG_STATE_HOME");
  return r;
}

// The book changed as the programs change it: loaded, each record given by its place as
// loaded (-1: a new one) and its new bytes, saved through the store (so the journal has it).
using edit_fn = std::function<std::vector<std::pair<long, std::string>>(const std::vector<std::string> &)>;
void journaled(const temp_dir &d, const edit_fn &edit) {
  setenv("XDG_STATE_HOME", d.file("state").c_str(), 1);
  std::string was = fs::current_path();
  fs::current_path(d.path);
  std::strcpy(database, "rostra.dbf");
  ASSERT_TRUE(book_load(true, false).ok);
  std::vector<std::string> now;
  for (addrrec *p = HEAD; p; p = p->next) now.emplace_back(p->lname, std::size_t(RECLEN));
  auto next = edit(now);
  while (HEAD) qremove(HEAD);
  for (const auto &n : next) qload(n.second.data()), qset_origin(TAIL, n.first);
  EXPECT_TRUE(book_save().ok);
  while (HEAD) qremove(HEAD);
  pc::frelease();
  fs::current_path(was);
  unsetenv("XDG_STATE_HOME");
}

const record john1 = record("Smith", "John").phone("(206)555-0101").addr1("1 First Ave").addr2("Seattle WA 98101");
const record john2 = record("Smith", "John").phone("(503)555-0202").addr1("2 Second St").addr2("Portland OR 97201");
const record berg = record("Berg", "Anna").phone("(612)555-0147").addr1("14 Lake Street").addr2("Minneapolis MN");
const record acme = record("*Acme Widg", "ets GmbH").categ("SUP").phone("(503)555-0188").addr1("5 Mill Road");

// A book and its vdir synced once: berg, the two John Smiths, and Acme.
void start(const temp_dir &d) {
  write_file(d.file("rostra.dbf"), acme + berg + john1 + john2);
  fs::create_directory(d.file("book"));
  run_out r = sync_here(d);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  ASSERT_EQ(cards(d).size(), 4u);
}

struct match_row {
  const char *what;
  bool journal;  // the change saved through the store, else written over the file
  std::function<std::vector<std::pair<long, std::string>>(const std::vector<std::string> &)> edit;
  int code;
  // Card texts that must be there (each on one card), and gone; cards in all; held lines.
  std::vector<std::string> on_cards, off_cards;
  std::size_t cards;
  int held;
};

std::string with(std::string rec, int k, std::string v) {
  v.resize(std::size_t(rec_field[k].width), ' ');
  return rec.replace(std::size_t(rec_field[k].offset), v.size(), v);
}

}  // namespace

TEST(ToolSyncMatch, JournalAndFields) {
  // The book as loaded: 0 acme, 1 berg, 2 john1, 3 john2.
  const match_row rows[] = {
      {"renamed and a new number, by the journal: one person, its card patched", true,
       [](const std::vector<std::string> &b) {
         return std::vector<std::pair<long, std::string>>{
             {0, b[0]}, {1, with(with(b[1], FLD_LNAME, "Lund"), FLD_PHONE, "(612)555-0999")}, {2, b[2]}, {3, b[3]}};
       },
       0, {"N:Lund;Anna;", "(612)555-0999"}, {"N:Berg;"}, 4, 0},
      {"a company renamed and its street changed, by the journal", true,
       [](const std::vector<std::string> &b) {
         return std::vector<std::pair<long, std::string>>{
             {0, with(with(b[0], FLD_LNAME, "*Acme Tool"), FLD_ADDR1, "9 Dock Street")}, {1, b[1]}, {2, b[2]}, {3, b[3]}};
       },
       0, {"X-ROSTRA-NAME:*Acme Tool;ets GmbH", "ORG:Acme Toolets GmbH", "9 Dock Street"}, {"5 Mill Road"}, 4, 0},
      {"twins each changed in every field, one deleted and added again, by the journal", true,
       [](const std::vector<std::string> &b) {
         std::string j1 = with(with(with(b[2], FLD_PHONE, "(206)555-0777"), FLD_ADDR1, "7 Pine St"), FLD_ADDR2, "Tacoma");
         return std::vector<std::pair<long, std::string>>{
             {0, b[0]}, {1, b[1]}, {2, j1}, {-1, std::string(with(john2, FLD_PHONE, "(503)555-0888"))}};
       },
       0, {"7 Pine St", "(503)555-0888"}, {"(503)555-0202", "1 First Ave"}, 4, 0},
      {"renamed and a new number, without the journal: held, nothing deleted or made", false,
       [](const std::vector<std::string> &b) {
         return std::vector<std::pair<long, std::string>>{
             {0, b[0]}, {1, with(with(b[1], FLD_LNAME, "Lund"), FLD_PHONE, "(612)555-0999")}, {2, b[2]}, {3, b[3]}};
       },
       2, {"N:Berg;Anna;", "(612)555-0147"}, {"N:Lund;"}, 4, 1},
      {"twins each keeping half their fields, without the journal: each to its own card", false,
       [](const std::vector<std::string> &b) {
         return std::vector<std::pair<long, std::string>>{
             {0, b[0]}, {1, b[1]}, {2, with(b[2], FLD_PHONE, "(206)555-0777")}, {3, with(b[3], FLD_ADDR1, "8 Oak St")}};
       },
       0, {"(206)555-0777", "8 Oak St", "1 First Ave", "(503)555-0202"}, {"(206)555-0101", "2 Second St"}, 4, 0},
      {"twins made alike, without the journal: a tie, both held", false,
       [](const std::vector<std::string> &b) {
         std::string both = with(with(b[2], FLD_ADDR1, "2 Second St"), FLD_ADDR2, "Portland OR 97201");
         return std::vector<std::pair<long, std::string>>{{0, b[0]}, {1, b[1]}, {2, both}, {3, both}};
       },
       2, {"1 First Ave", "(503)555-0202"}, {}, 4, 2},
      {"a record gone and another of its name in its place, without the journal: held", false,
       [](const std::vector<std::string> &b) {
         return std::vector<std::pair<long, std::string>>{
             {0, b[0]}, {1, record("Berg", "Anna").phone("(999)555-0000")}, {2, b[2]}, {3, b[3]}};
       },
       2, {"(612)555-0147"}, {"(999)555-0000"}, 4, 1},
      {"a record gone and nothing like it, without the journal: a deletion", false,
       [](const std::vector<std::string> &b) {
         return std::vector<std::pair<long, std::string>>{{0, b[0]}, {2, b[2]}, {3, b[3]}};
       },
       0, {}, {"N:Berg;"}, 3, 0},
      {"a record deleted by the journal while one of its name is added: the card goes, a new one comes", true,
       [](const std::vector<std::string> &b) {
         return std::vector<std::pair<long, std::string>>{
             {0, b[0]}, {-1, record("Berg", "Anna").phone("(999)555-0000")}, {2, b[2]}, {3, b[3]}};
       },
       0, {"(999)555-0000"}, {"(612)555-0147"}, 4, 0},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    temp_dir d;
    start(d);
    if (HasFatalFailure()) return;
    if (row.journal) {
      journaled(d, row.edit);
    } else {
      std::string book = read_file(d.file("rostra.dbf"));
      std::vector<std::string> b;
      for (std::size_t at = 0; at < book.size(); at += RECLEN) b.push_back(book.substr(at, RECLEN));
      std::string out;
      for (const auto &n : row.edit(b)) out += n.second;
      write_file(d.file("rostra.dbf"), out);
    }
    run_out r = sync_here(d);
    EXPECT_EQ(r.code, row.code) << r.out << r.err;
    auto c = cards(d);
    EXPECT_EQ(c.size(), row.cards) << r.out << r.err;
    for (const auto &t : row.on_cards) EXPECT_NE(card_with(d, t), "") << t << "\n" << r.out << r.err;
    for (const auto &t : row.off_cards) EXPECT_EQ(card_with(d, t), "") << t << "\n" << r.out << r.err;
    int held = 0;
    for (std::size_t at = r.err.find("held: "); at != std::string::npos; at = r.err.find("held: ", at + 1)) ++held;
    EXPECT_EQ(held, row.held) << r.err;
    EXPECT_EQ(r.out.find("deleted record"), std::string::npos) << r.out;
    // A held run changes nothing it held, and the next run holds the same.
    if (row.held) {
      run_out again = sync_here(d);
      EXPECT_EQ(again.code, 2);
      EXPECT_EQ(cards(d), c);
    }
  }
}

// The same name new on each side after the first sync: two people, never paired; the one
// the book cannot hold is refused and named.
TEST(ToolSyncMatch, OneNameNewOnEachSideIsTwoPeople) {
  temp_dir d;
  start(d);
  journaled(d, [](const std::vector<std::string> &b) {
    auto v = std::vector<std::pair<long, std::string>>{{0, b[0]}, {1, b[1]}};
    v.push_back({-1, std::string(record("Novak", "Eva").phone("(617)555-0131"))});
    v.push_back({2, b[2]}), v.push_back({3, b[3]});
    return v;
  });
  const std::string phone_eva = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Novak;Eva;;;\r\nTEL:(415)555-0199\r\nUID:eva-2\r\nEND:VCARD\r\n";
  write_file(d.file("book/eva.vcf"), phone_eva);
  run_out r = sync_here(d);
  EXPECT_EQ(r.code, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("refused: eva.vcf"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(d.file("book/eva.vcf")), phone_eva);
  EXPECT_NE(card_with(d, "(617)555-0131"), "");
  EXPECT_EQ(cards(d).size(), 6u);
  std::string book = read_file(d.file("rostra.dbf"));
  EXPECT_NE(book.find("(617)555-0131"), std::string::npos);
  EXPECT_EQ(book.find("(415)555-0199"), std::string::npos);
}

// A book put back with cp (an earlier content, newer on disk) is a first sync: no card
// made since goes, and the phone's edit is a conflict, not reverted.
TEST(ToolSyncMatch, ACopyPutBackIsAFirstSync) {
  temp_dir d;
  start(d);
  fs::copy_file(d.file("rostra.dbf"), d.file("backup.dbf"));
  std::string berg_file = card_with(d, "N:Berg;");
  std::string c = read_file(d.file("book/" + berg_file));
  write_file(d.file("book/" + berg_file), c.replace(c.find("(612)555-0147"), 13, "(612)555-0100"));
  write_file(d.file("book/new.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ito;Yuki;;;\r\nTEL:(212)555-0198\r\nEND:VCARD\r\n");
  run_out r = sync_here(d);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  fs::remove(d.file("rostra.dbf"));
  fs::copy_file(d.file("backup.dbf"), d.file("rostra.dbf"));
  auto before = cards(d);
  r = sync_here(d);
  EXPECT_NE(r.out.find("first sync"), std::string::npos) << r.out;
  EXPECT_EQ(r.code, 2) << r.out << r.err;  // Berg's number: a conflict
  EXPECT_EQ(cards(d), before);
  EXPECT_NE(read_file(d.file("rostra.dbf")).find("Ito"), std::string::npos);
}

// Every byte of a small state changed in turn: the run is a first sync that deletes no
// record and no card and makes no card.
TEST(ToolSyncMatch, ADamagedStateDeletesNothing) {
  temp_dir d;
  write_file(d.file("rostra.dbf"), berg);
  fs::create_directory(d.file("book"));
  ASSERT_EQ(sync_here(d).code, 0);
  std::string state_file;
  for (const auto &e : fs::recursive_directory_iterator(d.file("state/rostra/sync")))
    if (e.path().filename() == "state") state_file = e.path();
  const std::string state = read_file(state_file), book = read_file(d.file("rostra.dbf"));
  const auto was = cards(d);
  // (Each run starts again from the damaged state and the book as synced.)
  for (std::size_t i = 0; i < state.size(); ++i) {
    std::string bad = state;
    bad[i] = char(bad[i] ^ (bad[i] == '\n' ? 0x01 : 0x20));
    write_file(state_file, bad);
    write_file(d.file("rostra.dbf"), book);
    run_out r = sync_here(d);
    ASSERT_NE(r.code, 1) << i << r.err;
    ASSERT_EQ(cards(d), was) << "byte " << i << "\n" << r.out << r.err;
    ASSERT_EQ(read_file(d.file("rostra.dbf")), book) << "byte " << i << "\n" << r.out << r.err;
    ASSERT_NE(r.out.find("first sync"), std::string::npos) << "byte " << i << "\n" << r.out;
  }
}

// A journal that cannot be written stops no save; the sync then goes by the fields.
TEST(ToolSyncMatch, AJournalThatCannotBeWrittenStopsNoSave) {
  temp_dir d;
  start(d);
  // A folder where the journal is: neither appended to nor replaced.
  std::string jfile;
  for (const auto &e : fs::directory_iterator(d.file("state/rostra/journal"))) jfile = e.path();
  fs::rename(jfile, jfile + ".was");
  fs::create_directory(jfile);
  journaled(d, [](const std::vector<std::string> &b) {
    return std::vector<std::pair<long, std::string>>{{0, b[0]}, {1, with(b[1], FLD_PHONE, "(612)555-0999")}, {2, b[2]}, {3, b[3]}};
  });
  EXPECT_TRUE(fs::is_directory(jfile));
  fs::remove(jfile);
  fs::rename(jfile + ".was", jfile);
  EXPECT_NE(read_file(d.file("rostra.dbf")).find("(612)555-0999"), std::string::npos);
  run_out r = sync_here(d);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("journal does not tell"), std::string::npos) << r.out;
  EXPECT_NE(card_with(d, "(612)555-0999"), "");
}

// A first sync that meets one name on both sides: one record and one card that differ are
// one person in conflict, run after run; two and two are held, run after run; neither is
// ever made two people.
TEST(ToolSyncMatch, NamesMetAtAFirstSyncStayMet) {
  temp_dir d;
  write_file(d.file("rostra.dbf"), berg + john1 + john2);
  fs::create_directory(d.file("book"));
  write_file(d.file("book/berg.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Anna;;;\r\nTEL:(612)555-0100\r\nEND:VCARD\r\n");
  for (const char *n : {"a", "b"})
    write_file(d.file(std::string("book/smith-") + n + ".vcf"),
               std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;;;\r\nTEL:(312)555-01") + (n[0] == 'a' ? "01" : "02") +
                   "\r\nEND:VCARD\r\n");
  const auto was = cards(d);
  const std::string book = read_file(d.file("rostra.dbf"));
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    run_out r = sync_here(d);
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("conflict: Berg, Anna"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("held: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("smith-a.vcf"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("refused"), std::string::npos) << r.err;
    EXPECT_EQ(cards(d), was);
    EXPECT_EQ(read_file(d.file("rostra.dbf")), book);
  }
}

// The journal keeps an entry until every vdir synced with the data file has passed it.
TEST(ToolSyncMatch, TheJournalIsTrimmedOnceEveryVdirHasPassed) {
  temp_dir d;
  start(d);
  fs::create_directory(d.file("other"));
  ASSERT_EQ(sync_here(d, "other").code, 0);
  std::string jfile;
  for (const auto &e : fs::directory_iterator(d.file("state/rostra/journal"))) jfile = e.path();
  auto entries = [&] {
    journal j;
    EXPECT_TRUE(qjournal_read(jfile, j));
    EXPECT_TRUE(j.whole);
    return j.entries.size();
  };
  EXPECT_EQ(entries(), 0u);
  journaled(d, [](const std::vector<std::string> &b) {
    return std::vector<std::pair<long, std::string>>{{0, b[0]}, {1, with(b[1], FLD_PHONE, "(612)555-0999")}, {2, b[2]}, {3, b[3]}};
  });
  EXPECT_EQ(entries(), 1u);
  ASSERT_EQ(sync_here(d).code, 0);
  EXPECT_EQ(entries(), 1u);  // the other vdir has not passed it
  run_out r = sync_here(d, "other");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(entries(), 0u);
  EXPECT_NE(card_with(d, "(612)555-0999"), "");
}
