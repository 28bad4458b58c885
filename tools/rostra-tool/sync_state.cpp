// The sync's state for one pair of data file and directory. It lives in the user's state
// directory, $XDG_STATE_HOME/rostra/sync/HASH/ (~/.local/state/rostra/sync/HASH/ without
// it), HASH naming the pair by the two full names: never in the vdir, where vdirsyncer
// would upload it and khard read it, and never beside the data file, where the programs'
// own files are. The folder holds "state" (the links, one a line, replaced in one rename)
// and "deleted/" (each card and record the sync deleted, for the user to take back).
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "dfile_int.h"
#include "sync.h"

namespace {

const char magic[] = "rostra-sync 1";

std::string hex64(unsigned long long v) {
  char s[17];
  std::snprintf(s, sizeof s, "%016llx", v);
  return s;
}

// Bytes outside the visible ASCII, and "%", as %XX: a name stays on its line and field.
std::string enc(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (c > 0x20 && c < 0x7F && c != '%') out += char(c);
    else out += "%" + hex64(c).substr(14);
  }
  return out;
}

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool dec(const std::string &s, std::string &out, bool all_hex = false) {
  out.clear();
  for (std::size_t i = 0; i < s.size();) {
    if (!all_hex && s[i] != '%') {
      out += s[i++];
      continue;
    }
    std::size_t at = all_hex ? i : i + 1;
    if (at + 2 > s.size()) return false;
    int hi = hexval(s[at]), lo = hexval(s[at + 1]);
    if (hi < 0 || lo < 0) return false;
    out += char(hi << 4 | lo);
    i = at + 2;
  }
  return true;
}

std::string hex_bytes(const std::string &s) {
  static const char d[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += d[c >> 4], out += d[c & 15];
  return out;
}

// The directory of path made whole (the file itself may not exist yet).
std::string full_name(const std::string &path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  std::string dir = pc::dfio::dir_prefix(path), base = pc::dfio::base_name(path);
  if (!::realpath(dir.empty() ? "." : dir.c_str(), buf)) return "";
  return std::string(buf) + "/" + base;
}

std::string state_base() {
  const char *state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/rostra/sync/";
  const char *home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    struct passwd *pw = ::getpwuid(::geteuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || home[0] != '/') return "";
  return std::string(home) + "/.local/state/rostra/sync/";
}

// Makes every missing folder of dir (0700, as the base directory rules ask).
bool make_dirs(const std::string &dir) {
  for (std::size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
    if (::mkdir(dir.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
  return true;
}

// bytes into dir/name through a temporary file, durable before the rename and after it.
bool write_durably(const std::string &dir, const std::string &name, const std::string &bytes) {
  if (!make_dirs(dir)) return false;
  std::string temp;
  int fd = pc::dfio::make_temp(dir, name, temp);
  if (fd < 0) return false;
  bool ok = pc::dfio::write_at(fd, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), -1) &&
            pc::dfio::sync_fd(fd);
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), (dir + name).c_str()) == 0;
  if (!ok) {
    int e = errno;
    ::unlink(temp.c_str());
    errno = e;
    return false;
  }
  pc::dfio::sync_dir(dir + name);
  return true;
}

std::string read_all(const std::string &path, bool &found) {
  std::string s;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  found = f != nullptr;
  if (!f) return s;
  char block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) s.append(block, n);
  std::fclose(f);
  return s;
}

std::vector<std::string> split(const std::string &s, char sep) {
  std::vector<std::string> v(1);
  for (char c : s) {
    if (c == sep) v.emplace_back();
    else v.back().push_back(c);
  }
  return v;
}

}  // namespace

unsigned long long card_hash(const std::string &bytes) {
  unsigned long long h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

bool state_place(const std::string &data, const std::string &dir, sync_state &s) {
  std::string d = full_name(data), v = full_name(dir), base = state_base();
  if (d.empty() || v.empty() || base.empty()) {
    tool_error("no place for the sync's state (the data file's or the directory's full name, or a home directory)");
    return false;
  }
  s.key = enc(d) + "\t" + enc(v);
  s.place = base + hex64(card_hash(d + "\n" + v)) + "/";
  return true;
}

bool state_load(sync_state &s, long long data_time_now, std::string &why) {
  s.links.clear();
  bool found = false;
  std::string text = read_all(s.place + "state", found);
  if (!found) return why = "no sync state yet", false;
  std::vector<std::string> lines = split(text, '\n');
  bool fits = lines.size() >= 4 && lines[0] == magic && lines[1] == "key\t" + s.key;
  long long time = 0;
  fits = fits && std::sscanf(lines[2].c_str(), "time %lld", &time) == 1;
  bool ended = false;
  for (std::size_t i = 3; fits && i < lines.size(); ++i) {
    std::vector<std::string> f = split(lines[i], '\t');
    if (f[0] == "end") {
      fits = f.size() == 2 && std::to_string(s.links.size()) == f[1] && i + 2 == lines.size();
      ended = true;
      break;
    }
    sync_link l;
    std::string hash;
    fits = f.size() == 6 && f[0] == "link" && dec(f[1], l.file) && dec(f[2], l.uid) && dec(f[3], hash, true) &&
           hash.size() == 8 && dec(f[4], l.rec, true) && dec(f[5], l.card, true) && l.rec.size() == std::size_t(RECLEN) &&
           l.card.size() == std::size_t(RECLEN);
    for (unsigned char c : hash) l.hash = l.hash << 8 | c;
    if (fits) s.links.push_back(std::move(l));
  }
  if (!fits || !ended) {
    s.links.clear();
    return why = "the sync state in " + shown(s.place) + " cannot be read", false;
  }
  s.data_time = time;
  if (data_time_now < time) {
    s.links.clear();
    return why = std::string("the data file is older than at the last sync (a copy put back?)"), false;
  }
  return true;
}

bool state_save(const sync_state &s) {
  std::string text = std::string(magic) + "\nkey\t" + s.key + "\ntime " + std::to_string(s.data_time) + "\n";
  text.reserve(s.links.size() * 560 + text.size());
  for (const auto &l : s.links)
    text += "link\t" + enc(l.file) + "\t" + enc(l.uid) + "\t" + hex64(l.hash) + "\t" + hex_bytes(l.rec) + "\t" +
            hex_bytes(l.card) + "\n";
  text += "end\t" + std::to_string(s.links.size()) + "\n";
  if (write_durably(s.place, "state", text)) return true;
  tool_error(shown(s.place) + "state: " + std::strerror(errno) + "; the next sync starts as a first one");
  return false;
}

std::string keep_deleted_card(const sync_state &s, const std::string &file, const std::string &bytes) {
  std::string dir = s.place + "deleted/", name = hex64(card_hash(bytes)).substr(0, 8) + "-" + file;
  return write_durably(dir, name, bytes) ? dir + name : "";
}

std::string keep_deleted_record(const sync_state &s, const char *rec) {
  std::string bytes(rec, std::size_t(RECLEN));
  std::string dir = s.place + "deleted/", name = hex64(card_hash(bytes)).substr(0, 8) + ".dbf";
  return write_durably(dir, name, bytes) ? dir + name : "";
}
