// The sync's files beside the cards: a card deleted on the phone made again as last
// synced, the modes of new and patched cards and of the rejects files under two umasks,
// the rejects file's place checked before anything changes, a file too large for a card
// refused unread, and the report's names for values stored in another form.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "layout.h"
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

std::map<std::string, std::pair<std::string, long long>> snapshot(const std::string &dir) {
  return sync_kit::snapshot(dir, true);
}

// A phone's card with lines the book has no field for.
const std::string ios_card =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iOS 17.2//EN\r\nN:Castillo;Marco;;;\r\nFN:Marco Castillo\r\n"
    "EMAIL;type=INTERNET;type=pref:marco@example.org\r\nTEL;type=CELL;type=pref:(305) 555-0199\r\n"
    "item1.ADR;type=HOME:;;801 Brickell Avenue;Miami;FL;33131;\r\nitem1.X-ABLabel:home\r\nBDAY:1985-06-01\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2Q==\r\n"
    "NOTE:from the phone\r\nUID:5E1C4C44-0A5B-4D1E-9E7B-7B4C2C2E9A01\r\nEND:VCARD\r\n";

// A book of three and a vdir holding the phone's card, synced once.
void start(const temp_dir &d) {
  write_file(d.file("rostra.dbf"), berg + hall + novak);
  fs::create_directory(d.file("book"));
  write_file(d.file("book/castillo.vcf"), ios_card);
  tool_result r = sync(d, {"book"});
  ASSERT_EQ(r.code, 0) << r.err;
}

}  // namespace

// A card deleted on the phone while its record was edited in the book comes back as it was
// last synced with the edit in it: the phone's photo, note and birthday are not lost.
TEST(ToolSyncFiles, ACardDeletedWhileEditedComesBackWhole) {
  temp_dir d;
  start(d);
  std::string book = read_file(d.file("rostra.dbf"));
  write_file(d.file("rostra.dbf"), book.replace(RECLEN + rec_field[FLD_PHONE].offset, 13, "(305)555-0100"));
  fs::remove(d.file("book/castillo.vcf"));
  tool_result r = sync(d, {"book"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("card made again: Castillo, Marco (castillo.vcf), as last synced with the book's phone"),
            std::string::npos) << r.out;
  EXPECT_EQ(read_file(d.file("book/castillo.vcf")),
            replaced(ios_card, "TEL;type=CELL;type=pref:(305) 555-0199", "TEL;type=CELL;type=pref:(305)555-0100"));
  EXPECT_EQ(sync(d, {"book"}).code, 0);
  EXPECT_EQ(cards(d).size(), 4u);
}

// New cards and the rejects file get the umask's mode (import's rejects file too); a
// patched card keeps its own.
TEST(ToolSyncFiles, ModesFollowTheUmask) {
  const std::string unstorable = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nEND:VCARD\r\n";
  for (mode_t mask : {022, 077}) {
    SCOPED_TRACE(mask);
    temp_dir d;
    write_file(d.file("rostra.dbf"), berg + hall + novak);
    fs::create_directory(d.file("book"));
    write_file(d.file("book/castillo.vcf"), ios_card);
    write_file(d.file("book/nameless.vcf"), unstorable);
    chmod(d.file("book/castillo.vcf").c_str(), 0664);
    mode_t was = umask(mask);
    tool_result r = sync(d, {"--rejects", "rejects.vcf", "book"});
    std::string book = read_file(d.file("rostra.dbf"));
    write_file(d.file("rostra.dbf"), book.replace(RECLEN + rec_field[FLD_PHONE].offset, 13, "(305)555-0100"));
    tool_result again = sync(d, {"book"});
    tool_result imp = run_tool({"import", "--format", "vcard", "--rejects", "import-rejects.vcf", "book/nameless.vcf"}, d.path);
    umask(was);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(imp.code, 2) << imp.err;
    auto mode = [&](const std::string &name) {
      struct stat st;
      return stat(d.file(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    EXPECT_EQ(mode("book/" + card_with(d, "N:Berg;")), 0666u & ~mask);
    EXPECT_EQ(mode("rejects.vcf"), 0666u & ~mask);
    EXPECT_EQ(mode("import-rejects.vcf"), 0666u & ~mask);
    EXPECT_NE(read_file(d.file("book/castillo.vcf")).find("(305)555-0100"), std::string::npos);
    EXPECT_EQ(mode("book/castillo.vcf"), 0664u);
  }
}

// --rejects in a place that takes no file stops the sync before anything changes.
TEST(ToolSyncFiles, RejectsPlaceCheckedFirst) {
  temp_dir d;
  write_file(d.file("rostra.dbf"), berg + hall);
  fs::create_directory(d.file("book"));
  write_file(d.file("book/castillo.vcf"), ios_card);
  auto before = snapshot(d.path);
  tool_result r = sync(d, {"--rejects", "no-such-dir/rejects.vcf", "book"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("nothing was synced"), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(d.path), before);
  EXPECT_FALSE(fs::exists(d.file("state")));
}

// The report names each value the book holds in another form than the card's, as import does.
TEST(ToolSyncFiles, ValuesStoredInAnotherFormAreNamed) {
  temp_dir d;
  start(d);
  write_file(d.file("book/long.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Quist;Ada;;;\r\n"
                                      "ADR:;;4400 Northwest Extraordinary Boulevard;Seattle;WA;98107;\r\nEND:VCARD\r\n");
  tool_result r = sync(d, {"book"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("new record: Quist, Ada (long.vcf)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stored as: Quist, Ada (long.vcf): addr1 \"4400 Northwest Extraordinary Boulevard\" as "),
            std::string::npos) << r.out;
}

// A file larger than a card can be is refused without being read (a sparse one here), and
// is no news the second time.
TEST(ToolSyncFiles, AFileLargerThanACardIsRefusedUnread) {
  temp_dir d;
  start(d);
  write_file(d.file("book/big.vcf"), "BEGIN:VCARD\r\n");
  ASSERT_EQ(truncate(d.file("book/big.vcf").c_str(), 2047L << 20), 0);
  tool_result r = sync(d, {"--rejects", "rejects.vcf", "book"});
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("refused: big.vcf: at 2047 MiB it is larger than a card can be (16 MiB)"), std::string::npos) << r.err;
  EXPECT_LT(r.max_rss_kb, 512L * 1024);
  EXPECT_EQ(read_file(d.file("rejects.vcf")), "");
  r = sync(d, {"book"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("1 card still not in the book"), std::string::npos) << r.out;
}
