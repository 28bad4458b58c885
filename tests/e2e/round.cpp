// One user of the sync tests: their folder, vdirsyncer's and khard's configuration, the round.
#include "round.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace e2e {

// Runs the tests' programs as child processes in one user's folder and turns the files they leave
// into values a test can compare. user::begin comes first: it writes both configurations and an
// empty book.dbf, which the later vdirsyncer and rostra-tool runs rely on. Each of those runs goes
// through user::run, which sets the folder and environment. records and edit read the data file by
// fixed record width, while the free functions below compare card text, mostly after card_lines
// has unfolded it.
std::map<std::string, file_seen> files_seen(const std::string &dir) {
  std::map<std::string, file_seen> m;
  std::error_code ec;
  // With the error code given, a folder that cannot be opened yields an empty map instead of an
  // exception.
  for (const auto &e : std::filesystem::recursive_directory_iterator(dir, ec)) {
    struct stat st;
    // lstat does not follow links, so symbolic links are left out along with directories.
    if (lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    file_seen f;
    f.bytes = read_file(e.path().string());
    f.ino = static_cast<long long>(st.st_ino);
    f.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    m[e.path().lexically_relative(dir).string()] = f;
  }
  return m;
}

bool user::begin(const carddav &dav, const std::string &book, std::string &why) {
  if (!dav.make_book(book)) return why = "the server made no address book " + book, false;
  std::filesystem::create_directories(vdir());
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // discover reads it. The storage name "server" also matters to round, which looks for it in
  // vdirsyncer's messages.
  std::ofstream(file("vdirsyncer.conf")) << "[general]\nstatus_path = \"" << file("vdirsyncer-status") << "/\"\n\n"
                                            "[pair book]\na = \"cards\"\nb = \"server\"\n"
                                            "collections = null\n\n"
                                            "[storage cards]\ntype = \"filesystem\"\npath = \""
                                         << vdir() << "/\"\nfileext = \".vcf\"\n\n"
                                                      "[storage server]\ntype = \"carddav\"\nurl = \""
                                         << dav.url(book) << "\"\nusername = \"rostra\"\npassword = \"any\"\n";
  // /bin/false as editor makes any attempt to open one fail at once instead of waiting for input.
  std::ofstream(file("khard.conf")) << "[addressbooks]\n[[cards]]\npath = " << vdir()
                                    << "\n[general]\ndefault_action = list\neditor = /bin/false\n"
                                       "merge_editor = /bin/false\n";
  write_file(file("book.dbf"), "");
  // vdirsyncer refuses to sync a pair that has not been discovered, so this must precede the first
  // round.
  tool_result r = run({"vdirsyncer", "-c", file("vdirsyncer.conf"), "discover", "book"});
  if (r.code != 0) return why = "vdirsyncer discover: " + r.out + r.err, false;
  return true;
}

tool_result user::run(const std::vector<std::string> &argv, const std::string &input,
                       const std::vector<std::string> &env) const {
  run_opts o;
  o.input = input;
  o.env = {"HOME=" + home(), "XDG_CONFIG_HOME=" + file("config"), "XDG_STATE_HOME=" + file("state"),
           "XDG_CACHE_HOME=" + file("cache"), "XDG_DATA_HOME=" + file("data"), "LC_ALL=C.UTF-8"};
  o.env.insert(o.env.end(), env.begin(), env.end());
  return run_cmd(argv, home(), o);
}

tool_result user::tool(std::vector<std::string> args, const std::vector<std::string> &env) const {
  args.insert(args.begin(), ROSTRA_TOOL_BIN);
  return run(args, "", env);
}

tool_result user::vdirsyncer_sync() const { return run({"vdirsyncer", "-c", file("vdirsyncer.conf"), "sync"}); }

tool_result user::round(const std::vector<std::string> &sync_args, int *uploads, const std::string &kill_at) const {
  tool_result down = vdirsyncer_sync();
  EXPECT_EQ(down.code, 0) << down.out << down.err;
  std::vector<std::string> args{"sync", "cards", "book.dbf"};
  args.insert(args.end(), sync_args.begin(), sync_args.end());
  tool_result r = tool(args, kill_at.empty() ? std::vector<std::string>{} : std::vector<std::string>{"ROSTRA_TOOL_KILL_AT=" + kill_at});
  // The upload runs whatever the tool returned, even after a kill, so a test sees what an
  // interrupted sync passes on. documented_round differs: there a failed sync stops the line.
  tool_result up = vdirsyncer_sync();
  EXPECT_EQ(up.code, 0) << up.out << up.err;
  if (uploads) {
    *uploads = 0;
    const std::string said = up.out + up.err;
    // Copies are reported as going "to server" and deletions as "from server", so two uploads and
    // one deletion count 3.
    for (const char *what : {" to server", " from server"})
      for (std::size_t at = said.find(what); at != std::string::npos; at = said.find(what, at + 1)) ++*uploads;
  }
  return r;
}

tool_result user::documented_round() const {
  const std::string tool = ROSTRA_TOOL_BIN, conf = file("vdirsyncer.conf");
  // Exit 0 skips the bracket test, and exit 2 makes it true, so both reach the second sync. With
  // exit 3 the test is false, the upload is skipped, and the shell returns the test's 1, not the
  // tool's 3.
  const std::string line = "vdirsyncer -c '" + conf + "' sync && { rostra-tool sync cards book.dbf || [ $? -eq 2 ]; } && "
                           "vdirsyncer -c '" + conf + "' sync";
  // The built tool's folder goes first in PATH, so the bare name rostra-tool in the line finds
  // that binary.
  return run({"sh", "-c", line}, "", {"PATH=" + tool.substr(0, tool.rfind('/')) + ":" + std::getenv("PATH")});
}

std::vector<std::string> user::records() const {
  std::string data = read_file(file("book.dbf"));
  std::vector<std::string> v;
  // An incomplete record at the end is ignored, and an empty file gives no lines.
  for (std::size_t at = 0; at + RECLEN <= data.size(); at += RECLEN) {
    std::string line;
    for (int k = 0; k < NFIELDS; ++k) {
      std::string f = data.substr(at + std::size_t(rec_field[k].offset), std::size_t(rec_field[k].width));
      // For an all-blank field the search gives npos, and npos + 1 wraps to 0, so the whole field
      // is erased.
      f.erase(f.find_last_not_of(' ') + 1);
      line += (k ? "\t" : "") + f;
    }
    v.push_back(line);
  }
  return v;
}

bool user::edit(const std::string &last, int field, const std::string &value) const {
  std::string data = read_file(file("book.dbf"));
  for (std::size_t at = 0; at + RECLEN <= data.size(); at += RECLEN) {
    // This is a prefix match on the raw record: "Berg" also finds "Bergman", and the first hit is
    // the one changed.
    if (data.compare(at, last.size(), last) != 0) continue;
    std::string v = value;
    // Padding or cutting to the field's width keeps the record length, and with it the offset of
    // everything after.
    v.resize(std::size_t(rec_field[field].width), ' ');
    data.replace(at + std::size_t(rec_field[field].offset), v.size(), v);
    write_file(file("book.dbf"), data);
    return true;
  }
  return false;
}

std::vector<std::string> card_lines(const std::string &card) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < card.size()) {
    std::size_t nl = card.find('\n', at);
    std::string l = card.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? card.size() : nl + 1;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // Unfolding drops exactly one leading blank: "NOTE:ab" followed by " cd" becomes "NOTE:abcd".
    if (!l.empty() && (l[0] == ' ' || l[0] == '\t') && !lines.empty()) lines.back() += l.substr(1);
    else if (!l.empty()) lines.push_back(l);
  }
  return lines;
}

std::string prop_of(const std::string &line) {
  // The value is cut off before the group is sought, so the dot in "N:St. John;" is not taken for
  // a group's.
  std::string name = line.substr(0, line.find_first_of(";:"));
  if (name.find('.') != std::string::npos) name.erase(0, name.find('.') + 1);
  for (char &c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return name;
}

// The card on the server whose N begins with family; "" when none, and a failure when two.
std::string card_of(const std::map<std::string, std::string> &cards, const std::string &family, std::string *href) {
  std::string found;
  for (const auto &c : cards) {
    auto lines = card_lines(c.second);
    // The colon and semicolon make the family name match whole: "Berg" finds "N:Berg;Anna" but not
    // "N:Bergman;Anna".
    bool his = std::any_of(lines.begin(), lines.end(),
                           [&](const std::string &l) { return prop_of(l) == "N" && l.find(":" + family + ";") != std::string::npos; });
    if (!his) continue;
    EXPECT_TRUE(found.empty()) << "two cards of " << family;
    found = c.second;
    if (href) *href = c.first;
  }
  return found;
}

// Lines of before that after lacks, and of after that before lacks, with their properties
// outside `may`: what changed on the server beyond what the step may change.
std::string changed_beyond(const std::string &before, const std::string &after, const std::set<std::string> &may) {
  auto a = card_lines(before), b = card_lines(after);
  // set_difference needs sorted input. Sorting also means that a mere change of line order is not
  // reported, while an altered line shows up as both lost and new.
  std::sort(a.begin(), a.end()), std::sort(b.begin(), b.end());
  std::vector<std::string> gone, came;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(came));
  std::string s;
  for (const auto &l : gone)
    if (!may.count(prop_of(l))) s += "lost: " + l + "\n";
  for (const auto &l : came)
    if (!may.count(prop_of(l))) s += "new: " + l + "\n";
  return s;
}

// The record line (tab-separated fields) of the book whose last name is last; "" when none.
std::string record_of(const user &u, const std::string &last) {
  // Comparing the tab too makes the name match exactly, unlike the prefix match in edit.
  for (const auto &r : u.records())
    if (r.compare(0, last.size() + 1, last + "\t") == 0) return r;
  return "";
}
std::string phone_of(const std::string &record_line) {
  std::string s = record_line;
  // Each pass removes one leading field and its tab, which leaves the phone in front.
  for (int i = 0; i < FLD_PHONE; ++i) s.erase(0, s.find('\t') + 1);
  return s.substr(0, s.find('\t'));
}

// Whether the card holds text, case ignored: the server writes names and parameters in
// a case of its own.
bool holds(const std::string &card, const std::string &text) {
  auto caps = [](std::string v) {
    for (char &ch : v) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return v;
  };
  return caps(card).find(caps(text)) != std::string::npos;
}

// The card with the line that contains text put as line (written with CR LF).
std::string line_replaced(std::string card, const std::string &text, const std::string &line) {
  std::size_t at = card.find(text);
  EXPECT_NE(at, std::string::npos) << text << " in\n" << card;
  if (at == std::string::npos) return card;
  // The search is on the raw card, so only the physical line is replaced; folded continuation
  // lines after it stay.
  std::size_t begin = card.rfind('\n', at), end = card.find('\n', at);
  begin = begin == std::string::npos ? 0 : begin + 1;
  return card.replace(begin, end - begin + 1, line + "\r\n");
}

std::string replaced(std::string s, const std::string &from, const std::string &to) {
  std::size_t at = s.find(from);
  // A missing text fails the test but does not end it, and the string comes back unchanged.
  EXPECT_NE(at, std::string::npos) << from << " in\n" << s;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

void rounds_test::begin(const char *book) {
  // The skip and the assertions below return from this function only, so the calling test must
  // check begin_ok before going on.
  if (!carddav::radicale_path() || access("/usr/bin/vdirsyncer", X_OK) != 0)
    GTEST_SKIP() << "radicale or vdirsyncer is not installed";
  std::string why;
  ASSERT_TRUE(dav.start(why)) << why;
  ASSERT_TRUE(u.begin(dav, book, why)) << why;
}

}  // namespace e2e
