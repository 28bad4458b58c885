// Exported cards as other programs take them: every card has a UID that the next export
// gives again, a vdir is updated without touching other programs' cards, python3-vobject
// parses the export strictly, and khard reads the vdir.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <cstring>
#include <algorithm>

#include "tool_run.h"
#include "vcard/vcard.h"

namespace {

// The UID of each card of an export, in order.
std::vector<std::string> uids(const std::string &cards) {
  std::vector<std::string> v;
  for (std::size_t at = cards.find("\r\nUID:"); at != std::string::npos; at = cards.find("\r\nUID:", at + 1))
    v.push_back(cards.substr(at + 6, cards.find("\r\n", at + 6) - at - 6));
  return v;
}

std::set<std::string> files_in(const std::string &dir) {
  std::set<std::string> names;
  FILE *p = popen(("ls -A '" + dir + "'").c_str(), "r");
  char line[512];
  while (p && std::fgets(line, sizeof line, p)) names.insert(std::string(line, std::strlen(line) - 1));
  if (p) pclose(p);
  return names;
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

const record berg = record("Berg", "Anna").categ("F").addr1("14 Lake Street").addr2("Minneapolis MN 55401");
const std::string book =
    record(berg).phone("(612)555-0147").udate("03/15/24") +
    record("M\x81ller", "J\x81rgen").phone("+49 30 1234567").addr1("Stra\xE1" "e 5; Hof").addr2("10115 Berlin")
        .addr3("Germany").udate("03/15/24") +
    record("*Northwest", "ern Supply").categ("SUP").phone("(503)555-0188").addr1("1200 NW Front Ave, Ste 4")
        .udate("03/15/24") +
    record("SMITH", "JOHN").phone(phone_template).udate("03/15/24") +
    record("smith", "john").phone("555-0100").udate("03/15/24");

}  // namespace

// The UID comes from the key and its place among equal keys: the same from one export to
// the next, and unmoved when other records come and go.
TEST(ToolExport, UidsAreUniqueAndStable) {
  temp_dir d;
  write_file(d.file("rostra.dbf"), book);
  tool_result first = run_tool({"export", "--format", "vcard"}, d.path);
  ASSERT_EQ(first.code, 0) << first.err;
  std::vector<std::string> before = uids(first.out);
  ASSERT_EQ(before.size(), 5u);
  EXPECT_EQ(std::set<std::string>(before.begin(), before.end()).size(), 5u);
  EXPECT_EQ(run_tool({"export", "--format", "vcard"}, d.path).out, first.out);
  const std::string adams = record("Adams", "Ann").phone(phone_template).udate("03/15/24");
  write_file(d.file("rostra.dbf"), adams + book.substr(RECLEN));  // Berg gone, Adams new
  std::vector<std::string> after = uids(run_tool({"export", "--format", "vcard"}, d.path).out);
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(after.begin() + 1, after.end()),
            std::vector<std::string>(before.begin() + 1, before.end()));
  EXPECT_EQ(std::find(before.begin(), before.end(), after[0]), before.end());
}

// A second export into the same directory rewrites what changed, removes the cards of
// records no longer there, leaves the unchanged ones as they are, and never touches a file
// that is not a card.
TEST(ToolExport, VdirUpdate) {
  temp_dir d;
  write_file(d.file("rostra.dbf"), book);
  tool_result r = run_tool({"export", "--format", "vdir", "book"}, d.path);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "5 written, 0 unchanged, 0 removed in book\n");
  std::set<std::string> made = files_in(d.file("book"));
  ASSERT_EQ(made.size(), 5u);
  for (const auto &n : made) {
    EXPECT_EQ(n.size(), 40u) << n;  // the UUID and ".vcf"
    EXPECT_NE(read_file(d.file("book/" + n)).find("UID:urn:uuid:" + n.substr(0, 36) + "\r\n"), std::string::npos) << n;
  }
  write_file(d.file("book/notes.txt"), "mine");

  struct stat unchanged_before;
  std::string smith = d.file("book/" + own_uuid(record_uid(book.data() + 3 * RECLEN, 0)) + ".vcf");
  ASSERT_TRUE(exists(smith));
  stat(smith.c_str(), &unchanged_before);
  // Berg changes her phone, the second smith goes.
  write_file(d.file("rostra.dbf"),
             record(berg).phone("(612)555-0199").udate("03/15/24") + book.substr(RECLEN, 3 * RECLEN));
  r = run_tool({"export", "--format", "vdir", "book"}, d.path);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "1 written, 3 unchanged, 1 removed in book\n");
  std::set<std::string> now = files_in(d.file("book"));
  EXPECT_EQ(now.size(), 5u);
  EXPECT_EQ(read_file(d.file("book/notes.txt")), "mine");
  struct stat unchanged_after;
  stat(smith.c_str(), &unchanged_after);
  EXPECT_EQ(unchanged_after.st_ino, unchanged_before.st_ino);
  std::string berg = d.file("book/" + own_uuid(record_uid(book.data(), 0)) + ".vcf");
  EXPECT_NE(read_file(berg).find("TEL;VALUE=text:(612)555-0199\r\n"), std::string::npos);

  // The directory reads back as a book.
  r = run_tool({"import", "--format", "vcard", "--data", "back.dbf", "book"}, d.path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "4 added, 0 replaced, 0 kept, 0 refused\n");
  r = run_tool({"query", "--phone", "612 555 0199", "back.dbf"}, d.path);
  EXPECT_EQ(r.out, "Berg\tAnna\tF\t(612)555-0199\t14 Lake Street\tMinneapolis MN 55401\t\t03/15/24\n");
}

// python3-vobject, parsing strictly (validation on, nothing unreadable allowed), reads
// every card with the values of its record.
TEST(ToolExport, PythonVobjectParsesTheCards) {
  const char *python = "/usr/bin/python3";
  if (!exists(python)) GTEST_SKIP() << python << " is not installed";
  temp_dir d;
  std::string long_street =
      record("Doe", "Jane").phone(phone_template).addr1(std::string(25, 'x')).addr2("a,b;c\\d").udate("03/15/24");
  write_file(d.file("rostra.dbf"), book + long_street);
  tool_result ex = run_tool({"export", "--format", "vcard"}, d.path);
  ASSERT_EQ(ex.code, 0) << ex.err;
  write_file(d.file("cards.vcf"), ex.out);
  write_file(d.file("read.py"),
       "import sys, vobject\n"
       "text = open(sys.argv[1], encoding='utf-8', newline='').read()\n"
       "for c in vobject.readComponents(text, validate=True, ignoreUnreadable=False):\n"
       "    c.validate()\n"
       "    n = c.n.value\n"
       "    tel = [t.value for t in c.contents.get('tel', [])]\n"
       "    adr = [(a.value.street, a.value.city, a.value.country) for a in c.contents.get('adr', [])]\n"
       "    print('|'.join([c.uid.value, n.family, n.given, c.fn.value, ','.join(tel), repr(adr)]))\n");
  tool_result r = run_cmd({python, "read.py", "cards.vcf"}, d.path);
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> id = uids(ex.out);
  ASSERT_EQ(id.size(), 6u);
  EXPECT_EQ(r.out,
            id[0] + "|Berg|Anna|Anna Berg|(612)555-0147|[('14 Lake Street', 'Minneapolis MN 55401', '')]\n" +
            id[1] + "|M\xC3\xBCller|J\xC3\xBCrgen|J\xC3\xBCrgen M\xC3\xBCller|+49 30 1234567|[('Stra\xC3\x9F" "e 5; Hof', '10115 Berlin', 'Germany')]\n" +
            id[2] + "|||Northwestern Supply|(503)555-0188|[('1200 NW Front Ave, Ste 4', '', '')]\n" +
            id[3] + "|SMITH|JOHN|JOHN SMITH||[]\n" + id[4] + "|smith|john|john smith|555-0100|[]\n" + id[5] +
            "|Doe|Jane|Jane Doe||[('" + std::string(25, 'x') + "', 'a,b;c\\\\d', '')]\n");
}

// khard takes the vdir as an address book: every card, with its name, phone and address.
TEST(ToolExport, KhardReadsTheVdir) {
  const char *khard = "/usr/bin/khard";
  if (!exists(khard)) GTEST_SKIP() << khard << " is not installed";
  temp_dir d;
  write_file(d.file("rostra.dbf"), book);
  ASSERT_EQ(run_tool({"export", "--format", "vdir", "book"}, d.path).code, 0);
  write_file(d.file("khard.conf"), "[addressbooks]\n[[rostra]]\npath = " + d.file("book") +
                                       "\n[general]\ndefault_action = list\neditor = /bin/false\n"
                                       "merge_editor = /bin/false\n");
  run_opts o;
  o.env = {"HOME=" + d.path, "XDG_CONFIG_HOME=" + d.path, "XDG_CACHE_HOME=" + d.path};
  tool_result list = run_cmd({khard, "-c", "khard.conf", "list", "--parsable"}, d.path, o);
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.err, "");
  std::vector<std::string> id = uids(run_tool({"export", "--format", "vcard"}, d.path).out);
  std::multiset<std::string> got, want;
  std::size_t pos = 0;
  for (std::size_t nl; (nl = list.out.find('\n', pos)) != std::string::npos; pos = nl + 1)
    got.insert(list.out.substr(pos, nl - pos));
  const char *names[] = {"Anna Berg", "J\xC3\xBCrgen M\xC3\xBCller", "Northwestern Supply", "JOHN SMITH", "john smith"};
  for (int i = 0; i < 5; ++i) want.insert(id[std::size_t(i)] + "\t" + names[i] + "\trostra");
  EXPECT_EQ(got, want) << list.out;
  tool_result phones = run_cmd({khard, "-c", "khard.conf", "phone", "--parsable", "Berg"}, d.path, o);
  EXPECT_EQ(phones.out, "(612)555-0147\tAnna Berg\tvoice\n") << phones.err;
  tool_result post = run_cmd({khard, "-c", "khard.conf", "postaddress", "--parsable", "Berg"}, d.path, o);
  EXPECT_NE(post.out.find("'street': '14 Lake Street'"), std::string::npos) << post.out << post.err;
}
