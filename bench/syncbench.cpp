// The sync's figures: rostra-tool sync between a data file of 10,000 records and a vdir of
// their 10,000 cards, linked by a first sync; then a sync with nothing changed (which must
// write nothing: no card, no data file, no state), and one with 100 records changed in the
// book and 100 other cards changed in the vdir. Then one card of 80,000 TEL lines and 80,000
// CATEGORIES lines, its record's phone and category edited in the book: the choice of the
// number and the patch are linear in the card's lines.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child.h"
#include "table.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

std::string lname(long i) {
  std::string s(7, 'a');
  for (int k = 6; k >= 1; --k, i /= 26) s[std::size_t(k)] = char('a' + i % 26);
  s[0] = 'S';
  return s;
}

// Runs the tool; its exit status (-1 when it could not run) and the seconds it took.
int run(const std::vector<std::string> &args, const std::string &dir, const std::string &state, double &seconds) {
  double t = now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    std::freopen("/dev/null", "w", stdout);
    std::vector<char *> argv;
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  seconds = now() - t;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file under dir with its modification time: what a run without writes leaves alone.
std::map<std::string, long long> times_under(const std::string &dir) {
  std::map<std::string, long long> m;
  for (const auto &e : fs::recursive_directory_iterator(dir)) {
    struct stat st;
    if (stat(e.path().c_str(), &st) == 0)
      m[e.path().string()] = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  }
  return m;
}

}  // namespace

void sync_rows(const std::string &tool, const std::string &work) {
  const long n = 10000;
  const std::string dir = work + "/sync", state = dir + "/state";
  fs::remove_all(dir);
  fs::create_directories(dir + "/book");
  std::string all;
  for (long i = 0; i < n; ++i)
    all += record(lname(i), "Anna").categ("A").phone("(312)555-" + std::to_string(1000 + i % 9000))
               .addr1(std::to_string(1 + i % 400) + " Main Street").addr2("Springfield IL 62701").udate("01/02/24");
  write_file(dir + "/rostra.dbf", all);
  double first = 0, unchanged = NAN, changed = NAN;
  std::fprintf(stderr, "rostra-tool sync, 10,000 records...\n");
  if (run({tool, "sync", "book"}, dir, state, first) != 0) {
    add("sync, 10,000 linked, nothing changed", NAN, NAN, 1, " ms", goal());
    return;
  }
  auto before = times_under(dir);
  bool wrote = false;
  if (run({tool, "sync", "book"}, dir, state, unchanged) == 0) wrote = times_under(dir) != before;
  else unchanged = NAN;
  // 100 records changed in the book, 100 other cards changed in the vdir.
  std::string book = read_file(dir + "/rostra.dbf");
  for (long i = 0; i < 100; ++i) book.replace(std::size_t(i * 97 * RECLEN + rec_field[FLD_ADDR1].offset), 3, "9 P");
  write_file(dir + "/rostra.dbf", book);
  std::map<std::string, bool> others;  // the cards of records the book left alone
  for (long i = 0; i < 100; ++i) others["N:" + lname(i * 97 + 1) + ";"] = true;
  long edited = 0;
  for (const auto &e : fs::directory_iterator(dir + "/book")) {
    std::string text = read_file(e.path()), from = "TEL;VALUE=text:(312)555-";
    std::size_t at = text.find(from), n_at = text.find("\nN:");
    if (at == std::string::npos || n_at == std::string::npos || !others.count(text.substr(n_at + 1, 10))) continue;
    write_file(e.path(), text.replace(at + from.size(), 4, "0000").insert(text.find("END:VCARD"), "NOTE:edited\r\n"));
    ++edited;
  }
  if (run({tool, "sync", "book"}, dir, state, changed) != 0) changed = NAN;
  goal none;
  none.limit = wrote ? 0 : 500;  // a write misses the goal whatever the time
  none.text = wrote ? "<= 500 ms and no write: it wrote" : "<= 500 ms, no write";
  add("sync, 10,000 linked, nothing changed", unchanged * 1000, NAN, 1, " ms", none);
  goal some;
  some.limit = 1000;
  add("sync, 10,000 linked, 100 changed each side", changed * 1000, NAN, 1, " ms", some);
  report("sync, first of 10,000 (10,000 new cards)", first * 1000, 1, " ms");
  report("sync, cards changed in the vdir", double(edited), 0, "");
  fs::remove_all(dir);
  fs::create_directories(dir + "/book");
  std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Many;Lines;;;\r\n";
  for (long i = 0; i < 80000; ++i) card += "TEL;TYPE=FAX:+1 312 555 " + std::to_string(1000 + i % 9000) + "\r\n";
  for (long i = 0; i < 80000; ++i) card += "CATEGORIES:Category number " + std::to_string(i) + "\r\n";
  write_file(dir + "/book/many.vcf", card + "CATEGORIES:A\r\nEND:VCARD\r\n");
  write_file(dir + "/rostra.dbf", "");
  double linked = 0, patched = NAN;
  if (run({tool, "sync", "book"}, dir, state, linked) == 0) {
    // The category edited in the book (one field, so the match is sure without the
    // programs' journal): the card's CATEGORIES patched, its numbers read to choose from.
    std::string rec = read_file(dir + "/rostra.dbf");
    if (rec.size() == std::size_t(RECLEN)) rec.replace(std::size_t(rec_field[FLD_CATEG].offset), 3, "B  ");
    write_file(dir + "/rostra.dbf", rec);
    if (run({tool, "sync", "book"}, dir, state, patched) != 0) patched = NAN;
  }
  goal lines;
  lines.limit = 1000;
  add("sync, a card of 80,000 TEL and 80,000 CATEGORIES lines patched", patched * 1000, NAN, 1, " ms", lines);
  fs::remove_all(dir);
}
