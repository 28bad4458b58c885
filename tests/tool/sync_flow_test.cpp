// The sync command on real files, as a user runs it between a data file and a vdir: the
// first sync, a second one that writes nothing, edits and deletions on either side, a
// rename, a conflict, cards that cannot be stored, a first sync beside cards already there,
// the lock of a running program, and a sync killed at each of its steps and run again.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/files/dfile.h"
#include "store.h"
#include "sync/sync_p.h"
#include "sync_kit.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using sync_kit::card_with;
using sync_kit::cards;
using sync_kit::replaced;
using sync_kit::sync;
using sync_kit::berg;
using sync_kit::hall;
using sync_kit::novak;

// Every file under dir (the state's too), hidden ones aside.
std::map<std::string, std::pair<std::string, long long>> snapshot(const std::string &dir) {
  return sync_kit::snapshot(dir, false);
}

const std::string ios_card =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iOS 17.2//EN\r\nN:Castillo;Marco;;;\r\nFN:Marco Castillo\r\n"
    "EMAIL;type=INTERNET;type=pref:marco@example.org\r\nTEL;type=CELL;type=pref:(305) 555-0199\r\n"
    "item1.ADR;type=HOME:;;801 Brickell Avenue;Miami;FL;33131;\r\nitem1.X-ABLabel:home\r\nBDAY:1985-06-01\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkS\r\n"
    " Ew8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/2wBDAQkJCQwLDBgN\r\n"
    "NOTE:from the phone\r\nUID:5E1C4C44-0A5B-4D1E-9E7B-7B4C2C2E9A01\r\nEND:VCARD\r\n";

bool dir_has_sync_state_for_test(const temp_dir &d) {
  setenv("XDG_STATE_HOME", d.file("state").c_str(), 1);
  bool has = dir_has_sync_state(d.file("book"));
  unsetenv("XDG_STATE_HOME");
  return has && !dir_has_sync_state(d.file("book"));
}

// A book of three and a vdir holding one phone card, synced once.
void start(const temp_dir &d) {
  write_file(d.file("rostra.dbf"), berg + hall + novak);
  fs::create_directory(d.file("book"));
  write_file(d.file("book/castillo.vcf"), ios_card);
  tool_result r = sync(d, {"book"});
  ASSERT_EQ(r.code, 0) << r.err;
}

}  // namespace

TEST(ToolSyncFlow, FirstSyncThenNothingToWrite) {
  temp_dir d;
  start(d);
  EXPECT_EQ(cards(d).size(), 4u);
  EXPECT_EQ(read_file(d.file("book/castillo.vcf")), ios_card);  // only read
  std::string book = read_file(d.file("rostra.dbf"));
  ASSERT_EQ(book.size(), 4u * RECLEN);
  EXPECT_EQ(book.substr(RECLEN, 10), "Castillo  ");
  auto before = snapshot(d.path);
  tool_result r = sync(d, {"book"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("0 to the cards, 0 to the book, 0 new cards, 0 new records"), std::string::npos) << r.out;
  EXPECT_EQ(snapshot(d.path), before);
  // A street changed in the book changes the card's ADR only: the number the import
  // rewrote by the phone rule stays as the phone wrote it, the group with its label too.
  write_file(d.file("rostra.dbf"), book.replace(RECLEN + rec_field[FLD_ADDR1].offset, 25, record().addr1("9 Ocean Drive")
                                                                                              .substr(42, 25)));
  r = sync(d, {"book"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(d.file("book/castillo.vcf")),
            replaced(ios_card, ":;;801 Brickell Avenue;Miami;", ":;;9 Ocean Drive;Miami;"));
}

TEST(ToolSyncFlow, EditsDeletionsAndARenameGoAcross) {
  temp_dir d;
  start(d);
  std::string hall_file = card_with(d, "N:Hall;"), novak_file = card_with(d, "N:Novak;"), berg_file = card_with(d, "N:Berg;");
  std::string berg_card = read_file(d.file("book/" + berg_file));
  // On the phone: Castillo's number changes, Hall gains an e-mail address, Novak is deleted.
  write_file(d.file("book/castillo.vcf"), replaced(ios_card, "(305) 555-0199", "(305) 555-0100"));
  write_file(d.file("book/" + hall_file),
             replaced(read_file(d.file("book/" + hall_file)), "END:VCARD", "EMAIL:peter@example.org\r\nEND:VCARD"));
  fs::remove(d.file("book/" + novak_file));
  // In the book: Berg renamed Lund, Hall's street changed.
  std::string book = read_file(d.file("rostra.dbf"));
  std::string hall2 = record(hall).addr1("1 Pier Road"), lund = record(berg).lname("Lund");
  write_file(d.file("rostra.dbf"), book.substr(RECLEN, RECLEN) + hall2 + lund + novak);
  tool_result r = sync(d, {"book"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  std::string now = read_file(d.file("rostra.dbf"));
  ASSERT_EQ(now.size(), 3u * RECLEN) << r.out;
  EXPECT_EQ(now.substr(28, 14), "(305)555-0100 ");
  EXPECT_EQ(now.substr(2 * RECLEN, 10), "Lund      ");
  auto c = cards(d);
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(c.count(novak_file), 0u);
  EXPECT_EQ(c["castillo.vcf"], replaced(ios_card, "(305) 555-0199", "(305) 555-0100"));  // not rewritten
  EXPECT_NE(c[hall_file].find("EMAIL:peter@example.org"), std::string::npos);
  EXPECT_NE(c[hall_file].find("ADR:;;1 Pier Road;"), std::string::npos);
  // The rename stays on its card, UID and all.
  EXPECT_EQ(c[berg_file], replaced(replaced(berg_card, "N:Berg;", "N:Lund;"), "FN:Anna Berg", "FN:Anna Lund"));
  // Novak's record is kept where the report says.
  std::size_t at = r.out.find("deleted record: Novak, Eva");
  ASSERT_NE(at, std::string::npos) << r.out;
  std::string kept = r.out.substr(r.out.find("kept in ", at) + 8);
  kept = kept.substr(0, kept.find('\n'));
  EXPECT_EQ(read_file(kept), std::string(novak));
  // The record deleted in the book takes its card along, kept too.
  write_file(d.file("rostra.dbf"), now.substr(0, 2 * RECLEN));
  r = sync(d, {"book"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(cards(d).count(berg_file), 0u);
  at = r.out.find("deleted card: Lund, Anna");
  ASSERT_NE(at, std::string::npos) << r.out;
  kept = r.out.substr(r.out.find("kept in ", at) + 8);
  EXPECT_EQ(read_file(kept.substr(0, kept.find('\n'))), c[berg_file]);
}

TEST(ToolSyncFlow, ConflictsAndDeletedAgainstChanged) {
  temp_dir d;
  start(d);
  std::string hall_file = card_with(d, "N:Hall;"), hall_card = read_file(d.file("book/" + hall_file));
  std::string book = read_file(d.file("rostra.dbf"));  // Berg, Castillo, Hall, Novak
  std::string hall_book = record(hall).phone("(206)555-1111");
  write_file(d.file("rostra.dbf"), book.substr(0, 2 * RECLEN) + hall_book + book.substr(3 * RECLEN));
  write_file(d.file("book/" + hall_file), replaced(hall_card, "(206)555-0175", "(206)555-2222"));
  auto before = snapshot(d.path);
  tool_result r = sync(d, {"book"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("conflict: Hall, Peter"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(206)555-1111"), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(d.path), before);
  r = sync(d, {"--prefer", "cards", "book"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(d.file("rostra.dbf")).substr(2 * RECLEN + 28, 14), "(206)555-2222 ");
  // Deleted in the book while changed on the card: the card wins and the record is back.
  book = read_file(d.file("rostra.dbf"));
  write_file(d.file("rostra.dbf"), book.substr(0, 2 * RECLEN) + book.substr(3 * RECLEN));
  write_file(d.file("book/" + hall_file), replaced(read_file(d.file("book/" + hall_file)), "(206)555-2222", "(206)555-3333"));
  r = sync(d, {"book"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(read_file(d.file("rostra.dbf")).find("Hall      Peter          "), std::string::npos);
  EXPECT_TRUE(fs::exists(d.file("book/" + hall_file)));
}

TEST(ToolSyncFlow, CardsThatCannotBeStoredAreNamedAndLeftAlone) {
  temp_dir d;
  start(d);
  const std::string other_hall = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Hall;Peter;;;\r\nTEL:555-0999\r\nEND:VCARD\r\n";
  const std::string two = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:One;A;;;\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\n"
                          "N:Two;B;;;\r\nEND:VCARD\r\n";
  std::string novak_file = card_with(d, "N:Novak;"), novak_card = read_file(d.file("book/" + novak_file));
  std::string berg_file = card_with(d, "N:Berg;");
  const std::string berg_as_hall = replaced(read_file(d.file("book/" + berg_file)), "N:Berg;Anna;", "N:Hall;Peter;");
  write_file(d.file("book/" + berg_file), berg_as_hall);  // renamed on the phone to another's name
  write_file(d.file("book/other-hall.vcf"), other_hall);
  write_file(d.file("book/two.vcf"), two);
  write_file(d.file("book/copy.vcf"), novak_card);  // a UID of ours in two files
  std::string book = read_file(d.file("rostra.dbf"));
  write_file(d.file("rostra.dbf"), book.substr(0, 3 * RECLEN));  // Novak deleted in the book
  tool_result r = sync(d, {"--rejects", "rejects.vcf", "book"});
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("other-hall.vcf"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("refused: two.vcf: it holds 2 cards"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("copy.vcf"), std::string::npos) << r.err;
  // Novak's card is held (its UID in two files) with the book's deletion waiting: named.
  EXPECT_NE(r.err.find("held: Novak, Eva"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("0 conflicts, 4 refused, 1 held"), std::string::npos) << r.out;
  const std::string rejects = berg_as_hall + novak_card + two + other_hall;
  EXPECT_EQ(read_file(d.file("rejects.vcf")), rejects);
  auto c = cards(d);
  EXPECT_EQ(c["other-hall.vcf"], other_hall);
  EXPECT_EQ(c["two.vcf"], two);
  EXPECT_EQ(c[novak_file], novak_card);  // held: not removed with its record
  EXPECT_EQ(c["copy.vcf"], novak_card);
  EXPECT_EQ(c[berg_file], berg_as_hall);
  EXPECT_NE(r.err.find("refused: " + berg_file), std::string::npos) << r.err;
  EXPECT_EQ(read_file(d.file("rostra.dbf")).substr(0, 10), "Berg      ");
  EXPECT_EQ(read_file(d.file("rostra.dbf")).size(), 3u * RECLEN);
  // Again: the refusals are no news, counted in one line; the held deletion still waits.
  r = sync(d, {"--rejects", "rejects.vcf", "book"});
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(r.err.find("refused:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("held: Novak, Eva"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("4 cards still not in the book, see the rejects file"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(d.file("rejects.vcf")), rejects);
  // The copy gone: the deletion goes through, and the run did its work (exit 0).
  fs::remove(d.file("book/copy.vcf"));
  r = sync(d, {"book"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(d.file("book/" + novak_file)));
  EXPECT_NE(r.out.find("3 cards still not in the book, refused before"), std::string::npos) << r.out;
  // A refused card changed is news again.
  write_file(d.file("book/two.vcf"), two + two);
  r = sync(d, {"book"});
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("refused: two.vcf: it holds 4 cards"), std::string::npos) << r.err;
  // Refused again, unchanged: nothing is written.
  auto before = snapshot(d.path);
  EXPECT_EQ(sync(d, {"book"}).code, 0);
  EXPECT_EQ(snapshot(d.path), before);
}

// A first sync beside cards an export made, and cards of the same people a phone made:
// linked by name and UID, nothing doubled.
TEST(ToolSyncFlow, FirstSyncLinksWhatIsThere) {
  temp_dir d;
  write_file(d.file("rostra.dbf"), berg + hall);
  ASSERT_EQ(run_tool({"export", "--format", "vdir", "book"}, d.path).code, 0);
  auto exported = cards(d);
  write_file(d.file("book/castillo.vcf"), ios_card);
  write_file(d.file("rostra.dbf"), berg + record("Castillo", "Marco").phone("(305)555-0199")
                                              .addr1("801 Brickell Avenue").addr2("Miami FL 33131") + hall);
  tool_result r = sync(d, {"book"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  auto c = cards(d);
  EXPECT_EQ(c.size(), 3u);
  for (const auto &e : exported) EXPECT_EQ(c[e.first], e.second);
  EXPECT_EQ(read_file(d.file("rostra.dbf")).size(), 3u * RECLEN);
}

// A vdir emptied (a server that answered nothing) or another book in the data file's place
// does not fit the state: the run is a first sync, and nothing is deleted on the other side.
TEST(ToolSyncFlow, AStateThatDoesNotFitDeletesNothing) {
  temp_dir d;
  start(d);
  EXPECT_TRUE(dir_has_sync_state_for_test(d));
  fs::rename(d.file("book"), d.file("old"));
  fs::create_directory(d.file("book"));
  std::string book = read_file(d.file("rostra.dbf"));
  tool_result r = sync(d, {"book"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("first sync"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(d.file("rostra.dbf")), book);
  EXPECT_EQ(cards(d).size(), 4u);
  // Another book: the cards stay, and a person renamed meanwhile is one conflict, not two people.
  fs::remove_all(d.file("book"));
  fs::rename(d.file("old"), d.file("book"));
  write_file(d.file("rostra.dbf"), record(hall).fname("Pete") + record("Zorn", "Ida").phone("555-0111"));
  r = sync(d, {"book"});
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.out.find("first sync"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("conflict: Hall, Pete"), std::string::npos) << r.err;
  EXPECT_EQ(cards(d).size(), 5u);  // Zorn's is new; none went
  EXPECT_EQ(read_file(d.file("rostra.dbf")).size(), 5u * RECLEN);  // Berg, Castillo, Novak back; Hall once
}

TEST(ToolSyncFlow, RefusedWhileAProgramHasTheFileOpen) {
  temp_dir d;
  write_file(d.file("rostra.dbf"), berg);
  fs::create_directory(d.file("book"));
  int fd = open(d.file("rostra.dbf").c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  tool_result r = sync(d, {"book"});
  close(fd);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("in use"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(d.file("book")));
}

namespace {

// The cards without their UIDs and file names (a new card's are random), in order.
std::vector<std::string> card_texts(const temp_dir &d) {
  std::vector<std::string> v;
  for (const auto &c : cards(d)) {
    std::string s = c.second;
    std::size_t at = s.find("UID:");
    if (at != std::string::npos) s.erase(at, s.find('\n', at) + 1 - at);
    v.push_back(s);
  }
  std::sort(v.begin(), v.end());
  return v;
}

// Changes on both sides: a card edited, one deleted and one added; a record edited, one
// deleted and one added.
void both_sides_change(const temp_dir &d) {
  std::string hall_file = card_with(d, "N:Hall;"), berg_file = card_with(d, "N:Berg;");
  write_file(d.file("book/castillo.vcf"), replaced(ios_card, "(305) 555-0199", "(305) 555-0100"));
  fs::remove(d.file("book/" + berg_file));
  write_file(d.file("book/new.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Dubois;Claire;;;\r\nTEL:+33 1 55 50 12 30\r\nEND:VCARD\r\n");
  std::string book = read_file(d.file("rostra.dbf"));  // Berg, Castillo, Hall, Novak
  write_file(d.file("rostra.dbf"), record("Adams", "Ann").phone("555-0101") + book.substr(0, 2 * RECLEN) +
                                       std::string(record(hall).addr1("1 Pier Road")));
}

}  // namespace

// Killed at each step and run again: the same book and the same cards as a run that was
// never killed, nothing doubled, no temporary file left, and a further run writes nothing.
TEST(ToolSyncFlow, KilledAtEachStepThenRunAgain) {
  temp_dir ref;
  start(ref);
  both_sides_change(ref);
  ASSERT_EQ(sync(ref, {"book"}).code, 0);
  const std::string want_book = read_file(ref.file("rostra.dbf"));
  const std::vector<std::string> want_cards = card_texts(ref);
  ASSERT_EQ(want_cards.size(), 4u);
  for (const char *at : {"decided", "written", "durable", "renamed", "renamed:2", "removed", "synced", "saved", "state"}) {
    SCOPED_TRACE(at);
    temp_dir d;
    start(d);
    both_sides_change(d);
    tool_result killed = sync(d, {"book"}, at);
    EXPECT_EQ(killed.code, 128 + SIGKILL) << killed.out << killed.err;
    tool_result again = sync(d, {"book"});
    EXPECT_EQ(again.code, 0) << again.out << again.err;
    EXPECT_EQ(read_file(d.file("rostra.dbf")), want_book);
    EXPECT_EQ(card_texts(d), want_cards);
    for (const auto &c : cards(d)) EXPECT_EQ(c.first.find("~rostra-tmp"), std::string::npos) << c.first;
    auto settled = snapshot(d.path);
    EXPECT_EQ(sync(d, {"book"}).code, 0);
    EXPECT_EQ(snapshot(d.path), settled);
  }
}

namespace {

int opens_seen;
int fail_first_open(pc::io_op op) { return op == pc::io_op::open && opens_seen++ == 0 ? EACCES : 0; }

// The sync run in this process, against the state under d (the fault hook set meanwhile).
int sync_here(const temp_dir &d, int (*fault)(pc::io_op)) {
  setenv("XDG_STATE_HOME", d.file("state").c_str(), 1);
  std::string was = fs::current_path();
  fs::current_path(d.path);
  std::strcpy(database, "rostra.dbf");
  sync_opts o;
  o.dir = "book";
  opens_seen = 0;
  pc::io_fault = fault;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int code = run_sync(o);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  pc::io_fault = nullptr;
  pc::frelease();
  fs::current_path(was);
  unsetenv("XDG_STATE_HOME");
  return code;
}

}  // namespace

// A card that could not be written keeps its record's change waiting: the next run sends it.
TEST(ToolSyncFlow, ACardNotWrittenIsWrittenByTheNextRun) {
  temp_dir d;
  start(d);
  std::string hall_file = card_with(d, "N:Hall;"), hall_card = read_file(d.file("book/" + hall_file));
  std::string book = read_file(d.file("rostra.dbf"));
  write_file(d.file("rostra.dbf"), book.replace(2 * RECLEN + rec_field[FLD_PHONE].offset, 14, "(206)555-1111 "));
  EXPECT_EQ(sync_here(d, fail_first_open), 1);
  EXPECT_EQ(read_file(d.file("book/" + hall_file)), hall_card);
  EXPECT_EQ(sync_here(d, nullptr), 0);
  EXPECT_NE(read_file(d.file("book/" + hall_file)).find("TEL;VALUE=text:(206)555-1111"), std::string::npos);
  EXPECT_EQ(read_file(d.file("rostra.dbf")), book);
}
