// One user of the sync tests: their folder, vdirsyncer's and khard's configuration, the round.
#include "round.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace e2e {

std::map<std::string, file_seen> files_seen(const std::string &dir) {
  std::map<std::string, file_seen> m;
  std::error_code ec;
  for (const auto &e : std::filesystem::recursive_directory_iterator(dir, ec)) {
    struct stat st;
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
  std::ofstream(file("vdirsyncer.conf")) << "[general]\nstatus_path = \"" << file("vdirsyncer-status") << "/\"\n\n"
                                            "[pair book]\na = \"cards\"\nb = \"server\"\n"
                                            "collections = null\n\n"
                                            "[storage cards]\ntype = \"filesystem\"\npath = \""
                                         << vdir() << "/\"\nfileext = \".vcf\"\n\n"
                                                      "[storage server]\ntype = \"carddav\"\nurl = \""
                                         << dav.url(book) << "\"\nusername = \"rostra\"\npassword = \"any\"\n";
  std::ofstream(file("khard.conf")) << "[addressbooks]\n[[cards]]\npath = " << vdir()
                                    << "\n[general]\ndefault_action = list\neditor = /bin/false\n"
                                       "merge_editor = /bin/false\n";
  write_file(file("book.dbf"), "");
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
  tool_result up = vdirsyncer_sync();
  EXPECT_EQ(up.code, 0) << up.out << up.err;
  if (uploads) {
    *uploads = 0;
    const std::string said = up.out + up.err;
    for (const char *what : {" to server", " from server"})
      for (std::size_t at = said.find(what); at != std::string::npos; at = said.find(what, at + 1)) ++*uploads;
  }
  return r;
}

tool_result user::documented_round() const {
  const std::string tool = ROSTRA_TOOL_BIN, conf = file("vdirsyncer.conf");
  const std::string line = "vdirsyncer -c '" + conf + "' sync && { rostra-tool sync cards book.dbf || [ $? -eq 2 ]; } && "
                           "vdirsyncer -c '" + conf + "' sync";
  return run({"sh", "-c", line}, "", {"PATH=" + tool.substr(0, tool.rfind('/')) + ":" + std::getenv("PATH")});
}

std::vector<std::string> user::records() const {
  std::string data = read_file(file("book.dbf"));
  std::vector<std::string> v;
  for (std::size_t at = 0; at + RECLEN <= data.size(); at += RECLEN) {
    std::string line;
    for (int k = 0; k < NFIELDS; ++k) {
      std::string f = data.substr(at + std::size_t(rec_field[k].offset), std::size_t(rec_field[k].width));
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
    if (data.compare(at, last.size(), last) != 0) continue;
    std::string v = value;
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
    if (!l.empty() && (l[0] == ' ' || l[0] == '\t') && !lines.empty()) lines.back() += l.substr(1);
    else if (!l.empty()) lines.push_back(l);
  }
  return lines;
}

std::string prop_of(const std::string &line) {
  std::string name = line.substr(0, line.find_first_of(";:"));
  if (name.find('.') != std::string::npos) name.erase(0, name.find('.') + 1);
  for (char &c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return name;
}

}  // namespace e2e
