// The sync's state for one pair of data file and directory. It lives in the user's state
// directory, $XDG_STATE_HOME/rostra/sync/HASH/ (~/.local/state/rostra/sync/HASH/ without
// it), HASH naming the pair by the two full names: never in the vdir, where vdirsyncer
// would upload it and khard read it, and never beside the data file, where the programs'
// own files are. The folder holds "state" (the links, one a line, replaced in one rename),
// "deleted/" (each card and record the sync deleted, for the user to take back) and
// "synced/" (each linked card's bytes as last synced, by their hash, to make a card deleted
// on the phone again as it was).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <unordered_set>

#include "core/core.h"
#include "platform/files/dfile_sys.h"
#include "platform/files/dplace.h"
#include "store_journal.h"
#include "sync/sync_p.h"

namespace {

const char magic[] = "rostra-sync 2";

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
  out.reserve(all_hex ? s.size() / 2 : s.size());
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
  std::string base = qstate_dir();
  return base.empty() ? "" : base + "sync/";
}

// Every missing folder of dir is made 0700, as the base directory rules ask.
using pc::dfio::make_dirs;

// bytes into dir/name through a temporary file, durable before the rename and after it.
bool write_durably(const std::string &dir, const std::string &name, const std::string &bytes) {
  if (!make_dirs(dir)) return false;
  // What a run killed while writing this file left (the data file's lock keeps other runs
  // of this pair away meanwhile).
  pc::dfio::clear_temps(dir, name);
  return pc::dfio::put_whole(dir, name, bytes.data(), bytes.size(), pc::dfio::put::replace);
}

// The sync's own files, read whole (any size: they are this program's). found: there is
// one; one that fails to read comes back short, and fails its check.
std::string read_all(const std::string &path, bool &found) {
  std::string s;
  struct stat st;
  found = pc::dfio::read_regular(AT_FDCWD, path, std::numeric_limits<std::size_t>::max(), s, st) !=
          pc::dfio::got::not_regular;
  return s;
}

// At most the first n bytes of a state: false when there is none.
bool read_head(const std::string &path, std::size_t n, std::string &out) {
  struct stat st;
  out.clear();
  const int fd = pc::dfio::open_regular(AT_FDCWD, path, false, st);
  if (fd < 0) return false;
  out.resize(n);
  std::size_t got = 0;
  for (long r; got < n && (r = pc::dfio::read_some(fd, &out[got], n - got)) > 0;) got += std::size_t(r);
  out.resize(got);
  pc::dfio::close_fd(fd);
  return true;
}

std::string read_whole(const std::string &path) {
  bool found = false;
  return read_all(path, found);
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

namespace {

// The state file's text read a line at a time, up to its end line (at body).
struct state_text {
  const std::string &text;
  std::size_t at = 0, body = 0;
};

bool next_line(state_text &t, std::string &line) {
  std::size_t nl = t.text.find('\n', t.at);
  if (nl == std::string::npos || nl >= t.body) return false;
  line.assign(t.text, t.at, nl - t.at);
  t.at = nl + 1;
  return true;
}

// The checksum first: a state changed in any byte is not read at all. The end line ("end",
// the count of links, the checksum of all before it) begins at body.
bool sum_fits(const std::string &text, std::size_t &body) {
  std::size_t last = text.size() >= 2 ? text.rfind('\n', text.size() - 2) : std::string::npos;
  body = last == std::string::npos ? 0 : last + 1;
  std::vector<std::string> f = split(text.substr(body, text.size() - body - (text.empty() ? 0 : 1)), '\t');
  return !text.empty() && text.back() == '\n' && f.size() == 3 && f[0] == "end" &&
         f[2] == hex64(card_hash(text.substr(0, body)));
}

// The data line: the book's digest, the journal's point and the count of records, as last
// synced.
bool read_data(const std::string &line, sync_state &s) {
  std::vector<std::string> f = split(line, '\t');
  std::string digest;
  const bool fits = f.size() == 4 && f[0] == "data" && dec(f[1], digest, true) && digest.size() == 8 &&
                    std::sscanf(f[2].c_str(), "%lld", &s.journal_seq) == 1 &&
                    std::sscanf(f[3].c_str(), "%ld", &s.records) == 1 && s.records >= 0;
  for (unsigned char c : digest) s.data_digest = s.data_digest << 8 | c;
  return fits;
}

// A card refused last time: its file name and hash.
bool read_refused(const std::vector<std::string> &f, sync_state &s) {
  std::string file, hash;
  const bool fits = f.size() == 3 && dec(f[1], file) && dec(f[2], hash, true) && hash.size() == 8;
  unsigned long long h = 0;
  for (unsigned char c : hash) h = h << 8 | c;
  if (fits) s.refused.emplace_back(std::move(file), h);
  return fits;
}

// The file names and the records' places of the links read so far: each is one link's.
struct links_seen {
  std::unordered_set<std::string> files;
  std::unordered_set<long> places;
};

// A link: "link" when the two agreed, "pair" when linked but not agreed yet.
bool read_link(const std::vector<std::string> &f, sync_state &s, links_seen &seen) {
  sync_link l;
  std::string hash;
  l.agreed = f[0] == "link";
  const bool fits = f.size() == 7 && (f[0] == "link" || f[0] == "pair") && dec(f[1], l.file) && dec(f[2], l.uid) &&
                    dec(f[3], hash, true) && hash.size() == 8 && std::sscanf(f[4].c_str(), "%ld", &l.pos) == 1 &&
                    l.pos >= -2 && l.pos < s.records && dec(f[5], l.rec, true) && dec(f[6], l.card, true) &&
                    l.rec.size() == std::size_t(RECLEN) && l.card.size() == std::size_t(RECLEN) &&
                    seen.files.insert(l.file).second && (l.pos < 0 || seen.places.insert(l.pos).second);
  for (unsigned char c : hash) l.hash = l.hash << 8 | c;
  if (fits) s.links.push_back(std::move(l));
  return fits;
}

}  // namespace

bool state_load(sync_state &s, std::string &why) {
  s.links.clear(), s.refused.clear();
  bool found = false;
  std::string text = read_all(s.place + "state", found);
  if (!found) return why = "no sync state yet", false;
  state_text t{text};
  bool fits = sum_fits(text, t.body);
  const std::string head = std::string(magic) + "\nkey\t" + s.key + "\n";
  fits = fits && text.compare(0, head.size(), head) == 0;
  t.at = head.size();
  std::string line;
  s.data_digest = 0;
  fits = fits && next_line(t, line) && read_data(line, s);
  links_seen seen;
  while (fits && next_line(t, line)) {
    const std::vector<std::string> f = split(line, '\t');
    fits = f[0] == "refused" ? read_refused(f, s) : read_link(f, s, seen);
  }
  if (!fits || t.at != t.body || std::to_string(s.links.size()) != split(text.substr(t.body), '\t')[1]) {
    s.links.clear(), s.refused.clear();
    return why = "the sync state in " + shown(s.place) + " fails its check or cannot be read", false;
  }
  return true;
}

bool state_save(const sync_state &s) {
  std::string text = std::string(magic) + "\nkey\t" + s.key + "\ndata\t" + hex64(s.data_digest) + "\t" +
                     std::to_string(s.journal_seq) + "\t" + std::to_string(s.records) + "\n";
  text.reserve(s.links.size() * 570 + text.size());
  for (const auto &l : s.links)
    text += (l.agreed ? "link\t" : "pair\t") + enc(l.file) + "\t" + enc(l.uid) + "\t" + hex64(l.hash) + "\t" + std::to_string(l.pos) + "\t" +
            hex_bytes(l.rec) + "\t" + hex_bytes(l.card) + "\n";
  for (const auto &f : s.refused) text += "refused\t" + enc(f.first) + "\t" + hex64(f.second) + "\n";
  text += "end\t" + std::to_string(s.links.size()) + "\t" + hex64(card_hash(text)) + "\n";
  if (write_durably(s.place, "state", text)) return true;
  tool_error(shown(s.place) + "state: " + std::strerror(errno) + "; the next sync starts as a first one");
  return false;
}

// A kept copy's name: the person's name in letters and digits, and a hash of the bytes,
// so a run killed and run again keeps the same copy once.
std::string kept_name(const std::string &who, const std::string &bytes, const char *ext) {
  std::string s;
  for (char c : who.substr(0, 60)) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (ok) s += c;
    else if (!s.empty() && s.back() != '_') s += '_';
  }
  return s + (s.empty() ? "" : "-") + hex64(card_hash(bytes)).substr(0, 8) + ext;
}

std::string keep_deleted_card(const sync_state &s, const std::string &file, const std::string &bytes) {
  std::string base = vcf_name(file) ? file.substr(0, file.size() - 4) : file;
  std::string dir = s.place + "deleted/", name = kept_name(base, bytes, ".vcf");
  return write_durably(dir, name, bytes) ? dir + name : "";
}

std::string keep_deleted_record(const sync_state &s, const char *rec) {
  std::string bytes(rec, std::size_t(RECLEN));
  std::string dir = s.place + "deleted/", name = kept_name(name_of(rec), bytes, ".dbf");
  return write_durably(dir, name, bytes) ? dir + name : "";
}

bool dir_has_sync_state(const std::string &dir) {
  std::string base = state_base(), v = enc(full_name(dir));
  if (base.empty() || v.empty()) return false;
  bool found = false;
  pc::dfio::each_entry(base, [&](int, const std::string &e) {
    std::string head;
    if (e[0] == '.' || !read_head(base + e + "/state", 4096, head)) return false;
    std::size_t tab = head.find('\t', head.find("\nkey\t") + 5), nl = head.find('\n', tab);
    if (tab != std::string::npos && head.compare(tab + 1, nl - tab - 1, v) == 0) found = true;
    return false;
  });
  return found;
}

// The card as last synced: a second name for the vdir's file where the two are on one file
// system (the vdir's files are replaced by renames, so the name keeps the old bytes), else a
// copy. Not made durable: one lost costs only the card's other lines when it is made again.
namespace {
std::string synced_name(unsigned long long hash) { return hex64(hash) + ".vcf"; }
}  // namespace

void keep_synced(const sync_state &s, const std::string &vdir, const std::vector<synced_card> &cards) {
  const std::string dir = s.place + "synced/";
  if (!make_dirs(dir)) return;
  std::set<std::string> there, wanted;
  pc::dfio::each_entry(dir, [&](int, const std::string &e) {
    if (e[0] != '.') there.insert(e);
    return false;
  });
  pc::dfio::clear_temps_if(dir, [](const std::string &) { return true; });  // a killed run's
  for (const auto &c : cards) {
    const std::string name = synced_name(c.hash);
    wanted.insert(name);
    if (there.count(name) || !c.bytes || card_hash(*c.bytes) != c.hash) continue;
    if (pc::dfio::sys::link((vdir + "/" + c.file).c_str(), (dir + name).c_str()) == 0 &&
        card_hash(read_whole(dir + name)) == c.hash)
      continue;
    pc::dfio::remove_file((dir + name).c_str());
    std::string temp;
    int fd = pc::dfio::write_temp(dir, name, c.bytes->data(), c.bytes->size(), temp, false);
    if (fd >= 0 && pc::dfio::close_fd(fd) == 0) pc::dfio::put_in_place(temp, dir + name, pc::dfio::put::replace);
    else if (fd >= 0) pc::dfio::remove_file(temp.c_str());
  }
  for (const auto &n : there)
    if (!wanted.count(n)) pc::dfio::remove_file((dir + n).c_str());
}

std::string last_synced(const sync_state &s, unsigned long long hash) {
  std::string bytes = read_whole(s.place + "synced/" + synced_name(hash));
  return card_hash(bytes) == hash ? bytes : "";
}

long long journal_reached(const sync_state &s) {
  std::string base = state_base(), data = s.key.substr(0, s.key.find('\t') + 1);
  long long least = -1;
  bool any = false;
  if (base.empty()) return -1;
  pc::dfio::each_entry(base, [&](int, const std::string &e) {
    if (e[0] == '.') return false;
    sync_state other;
    other.place = base + e + "/";
    bool found = false;
    std::string text = read_all(other.place + "state", found);
    std::size_t nl = text.find('\n', text.find("\nkey\t") + 1);
    if (!found || text.compare(0, std::strlen(magic) + 5 + data.size(), std::string(magic) + "\nkey\t" + data) != 0) return false;
    other.key = text.substr(std::strlen(magic) + 5, nl - std::strlen(magic) - 5);
    std::string why;
    if (!state_load(other, why)) return false;  // a damaged state starts again as a first sync
    if (other.journal_seq < 0) return false;
    least = !any || other.journal_seq < least ? other.journal_seq : least;
    any = true;
    return false;
  });
  return least;
}

// A state in the sync's place names the directory (the second half of its key line): its
// folder there, "" when there is none. data: the data file whose place is looked beside.
std::string sync_state_naming(const std::string &data, const std::string &dir) {
  sync_state s;
  if (!state_place(data, dir, s)) return "";
  const std::string wanted = s.key.substr(s.key.find('\t'));
  std::string base = s.place.substr(0, s.place.rfind('/', s.place.size() - 2) + 1);
  std::string found;
  pc::dfio::each_entry(base, [&](int, const std::string &e) {
    std::string head;
    if (e[0] == '.' || !read_head(base + e + "/state", std::size_t(1) << 20, head)) return false;
    // The key: the second line, as far as its first 16384 bytes.
    std::size_t nl = head.find('\n'), end = nl == std::string::npos ? nl : head.find('\n', nl + 1);
    std::string key = nl == std::string::npos ? "" : head.substr(nl + 1, std::min(end - nl - 1, std::size_t(16384)));
    if (key.size() >= wanted.size() && key.compare(key.size() - wanted.size(), wanted.size(), wanted) == 0)
      found = base + e + "/";
    return false;
  });
  return found;
}
