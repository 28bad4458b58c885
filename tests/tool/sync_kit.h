// What the sync's tests share: the tool's sync run against a state folder of the test's own,
// a book of three, the files of a folder as seen, the vdir's cards by name and by what they
// hold, a text changed.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tool_run.h"

namespace sync_kit {

// The book of three the sync's runs begin from.
inline const record berg = record("Berg", "Anna").categ("F").phone("(612)555-0147").addr1("14 Lake Street")
                               .addr2("Minneapolis MN 55401").udate("03/15/24");
inline const record hall = record("Hall", "Peter").phone("(206)555-0175").addr1("3311 Fremont Ave N").udate("03/15/24");
inline const record novak = record("Novak", "Eva").phone("(617)555-0131").addr1("77 Beacon Street").udate("03/15/24");

// rostra-tool sync ARGS in d, its state under d/state; kill_at: killed at that step.
inline tool_result sync(const temp_dir &d, std::vector<std::string> args, const std::string &kill_at = "") {
  std::vector<std::string> argv{ROSTRA_TOOL_BIN, "sync"};
  argv.insert(argv.end(), args.begin(), args.end());
  run_opts o;
  o.env = {"XDG_STATE_HOME=" + d.file("state")};
  if (!kill_at.empty()) o.env.push_back("ROSTRA_TOOL_KILL_AT=" + kill_at);
  return run_cmd(argv, d.path, o);
}

// Every regular file under dir with its content and modification time; hidden: the ones
// whose names begin with a dot too.
inline std::map<std::string, std::pair<std::string, long long>> snapshot(const std::string &dir, bool hidden) {
  std::map<std::string, std::pair<std::string, long long>> m;
  for (const auto &e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || (!hidden && e.path().filename().string()[0] == '.')) continue;
    struct stat st;
    stat(e.path().c_str(), &st);
    m[e.path().string()] = {read_file(e.path()), (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  }
  return m;
}

// The cards of d/book by file name.
inline std::map<std::string, std::string> cards(const temp_dir &d) {
  std::map<std::string, std::string> m;
  for (const auto &e : std::filesystem::directory_iterator(d.file("book")))
    m[e.path().filename().string()] = read_file(e.path());
  return m;
}

// The card file whose text holds what ("" when none).
inline std::string card_with(const temp_dir &d, const std::string &what) {
  for (const auto &c : cards(d))
    if (c.second.find(what) != std::string::npos) return c.first;
  return "";
}

// s with its first from made to (a test fails where s has none).
inline std::string replaced(std::string s, const std::string &from, const std::string &to) {
  std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

}  // namespace sync_kit
