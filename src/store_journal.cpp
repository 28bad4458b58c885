// The data file's journal (store_journal.h): the records as the file held them, kept at a
// load and after each save, compared with the list at the next save, and the entry that
// says what became of each one added to the journal, in one write or (bounded, or after a
// write cut short) by a whole new file put in place in one rename. Plain system calls
// only, never the data file service: a failure here is never shown, asked about or retried.
#include "store_journal.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "store.h"

namespace {

constexpr std::size_t journal_cap = 4u << 20;  // bytes: the bound of the journal
constexpr std::size_t bytes_cap = 1u << 20;    // an entry larger names places only
constexpr std::size_t seen_cap = 1000;         // earlier contents remembered

std::vector<char> kept;  // the file's records as last loaded or saved (journal files only)
long kept_n = 0;
unsigned long long kept_digest = 0;
bool have_kept = false;

std::string hex64(unsigned long long v) {
  char s[17];
  std::snprintf(s, sizeof s, "%016llx", v);
  return s;
}

std::string hex_bytes(const char *p, std::size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    out += d[c >> 4], out += d[c & 15];
  }
  return out;
}

bool make_dirs(const std::string &dir) {
  for (std::size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
    if (::mkdir(dir.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
  return true;
}

bool write_all(int fd, const std::string &s) {
  std::size_t at = 0;
  while (at < s.size()) {
    ssize_t n = ::write(fd, s.data() + at, s.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += std::size_t(n);
  }
  return true;
}

// The whole journal replaced: a temporary file beside it, made durable, then renamed.
bool put_whole(const std::string &path, const std::string &text) {
  if (!make_dirs(path.substr(0, path.rfind('/') + 1))) return false;
  std::string tmp = path + ".new" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = write_all(fd, text) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

bool append(const std::string &path, const std::string &text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool ok = write_all(fd, text) && ::fdatasync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

std::string file_text(const journal &j) {
  std::string s = "rostra-journal 1 " + std::to_string(j.base) + "\n";
  for (std::size_t i = j.seen.size() > seen_cap ? j.seen.size() - seen_cap : 0; i < j.seen.size(); ++i)
    s += "seen " + hex64(j.seen[i]) + "\n";
  for (const auto &e : j.entries) s += e.text;
  return s;
}

void remember(journal &j, unsigned long long d) {
  if (j.seen.empty() || j.seen.back() != d) j.seen.push_back(d);
  if (j.seen.size() > seen_cap) j.seen.erase(j.seen.begin(), j.seen.begin() + long(j.seen.size() - seen_cap));
}

// The oldest entries dropped until the journal and more fit its bound.
void bound(journal &j, std::size_t more) {
  std::size_t size = file_text(j).size() + more;
  std::size_t drop = 0;
  while (drop < j.entries.size() && size > journal_cap) size -= j.entries[drop++].text.size();
  for (std::size_t i = 0; i < drop; ++i) remember(j, j.entries[i].before), j.base = j.entries[i].seq;
  j.entries.erase(j.entries.begin(), j.entries.begin() + long(drop));
}

// The entry for the save just made: the list against the records kept at the last mark.
std::string entry_text(long long seq) {
  std::vector<char> used(std::size_t(kept_n), 0);
  std::string runs, bytes;
  unsigned long long after = qdigest(nullptr, 0);
  long q = 0, run_from = -1, run_to = -1, run_len = 0;
  auto flush = [&] {
    if (run_len) runs += "kept " + std::to_string(run_from) + " " + std::to_string(run_to) + " " + std::to_string(run_len) + "\n";
    run_len = 0;
  };
  for (addrrec *p = HEAD; p; p = p->next, ++q) {
    after = qdigest(p->lname, RECLEN, after);
    long o = qorigin(p);
    bool from_file = o >= 0 && o < kept_n && !used[std::size_t(o)];
    if (!from_file) {
      flush();
      if (bytes.size() < bytes_cap) bytes += "added " + std::to_string(q) + " " + hex_bytes(p->lname, RECLEN) + "\n";
      continue;
    }
    used[std::size_t(o)] = 1;
    const char *old = kept.data() + std::size_t(o) * RECLEN;
    if (std::memcmp(old, p->lname, RECLEN) != 0 && bytes.size() < bytes_cap)
      bytes += "changed " + std::to_string(q) + " " + hex_bytes(old, RECLEN) + " " + hex_bytes(p->lname, RECLEN) + "\n";
    if (run_len && o == run_from + run_len && q == run_to + run_len) ++run_len;
    else flush(), run_from = o, run_to = q, run_len = 1;
  }
  flush();
  for (long o = 0; o < kept_n; ++o)
    if (!used[std::size_t(o)] && bytes.size() < bytes_cap)
      bytes += "deleted " + std::to_string(o) + " " + hex_bytes(kept.data() + std::size_t(o) * RECLEN, RECLEN) + "\n";
  if (bytes.size() >= bytes_cap) bytes = "partial\n";  // too many to name: the places alone
  std::string s = "entry " + std::to_string(seq) + " " + hex64(kept_digest) + " " + hex64(after) + " " +
                  std::to_string(kept_n) + " " + std::to_string(q) + "\n" + runs + bytes;
  return s + "sum " + hex64(qdigest(s.data(), s.size())) + "\n";
}

bool parse_entry(const std::string &text, jentry &e) {
  std::size_t at = 0;
  char word[16];
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl - at);
    at = nl + 1;
    if (std::sscanf(line.c_str(), "%15s", word) != 1) return false;
    std::string w = word;
    unsigned long long b, a;
    jrun r;
    if (w == "entry") {
      if (std::sscanf(line.c_str(), "entry %lld %llx %llx %ld %ld", &e.seq, &b, &a, &e.nbefore, &e.nafter) != 5) return false;
      e.before = b, e.after = a;
    } else if (w == "kept") {
      if (std::sscanf(line.c_str(), "kept %ld %ld %ld", &r.from, &r.to, &r.len) != 3 || r.from < 0 || r.to < 0 ||
          r.len <= 0 || r.from > e.nbefore - r.len || r.to > e.nafter - r.len)
        return false;
      e.kept.push_back(r);
    } else if (w != "changed" && w != "added" && w != "deleted" && w != "partial") {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string qstate_dir() {
  const char *state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/rostra/";
  const char *home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    struct passwd *pw = ::getpwuid(::geteuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || home[0] != '/') return "";
  return std::string(home) + "/.local/state/rostra/";
}

unsigned long long qdigest(const char *bytes, std::size_t n, unsigned long long h) {
  for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;  // FNV-1a
  return h;
}

std::string qjournal_path(const char *data) {
  char full[PATH_MAX];
  std::string base = qstate_dir();
  if (base.empty()) return "";
  std::string d = data, name;
  if (::realpath(data, full)) {
    name = full;
  } else {  // not there yet: its folder's full name
    std::size_t slash = d.rfind('/');
    std::string dir = slash == std::string::npos ? "." : d.substr(0, slash + 1);
    if (!::realpath(dir.c_str(), full)) return "";
    name = std::string(full) + "/" + (slash == std::string::npos ? d : d.substr(slash + 1));
  }
  return base + "journal/" + hex64(qdigest(name.data(), name.size()));
}

bool qjournal_exists(const char *data) {
  std::string path = qjournal_path(data);
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

void qjournal_mark() {
  long n = 0;
  for (addrrec *p = HEAD; p; p = p->next) qset_origin(p, n++);
  // Without the records' origins (no journal when the file was loaded) no entry can say
  // what became of them: the next save writes none, and a sync behind it matches by fields.
  have_kept = qorigins_kept() && qjournal_exists(database);
  kept.clear();
  kept_n = 0;
  if (!have_kept) return kept.shrink_to_fit();
  kept.resize(std::size_t(n) * RECLEN);
  for (addrrec *p = HEAD; p; p = p->next) std::memcpy(kept.data() + std::size_t(kept_n++) * RECLEN, p->lname, RECLEN);
  kept_digest = qdigest(kept.data(), kept.size());
}

void qjournal_saved() {
  std::string path = have_kept ? qjournal_path(database) : "";
  journal j;
  if (!path.empty() && qjournal_read(path, j)) {
    long long seq = (j.entries.empty() ? j.base : j.entries.back().seq) + 1;
    std::string text = entry_text(seq);
    std::size_t size = file_text(j).size();
    if (j.whole && size + text.size() <= journal_cap) {
      append(path, text);
    } else {
      bound(j, text.size());
      jentry e;
      e.seq = seq, e.text = text;
      j.entries.push_back(e);
      put_whole(path, file_text(j));
    }
  }
  qjournal_mark();
}

// The whole of the file at path into s; false when it cannot be opened.
static bool read_whole(const std::string &path, std::string &s) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char block[65536];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) s.append(block, n);
  std::fclose(f);
  return true;
}

// The entry that the sum line l ends (s from entry_at to at) onto j, when its sum and its
// number check; false when not: the journal's whole part ends before it.
static bool take_entry(journal &j, const std::string &s, std::size_t entry_at, std::size_t at, const std::string &l) {
  std::string text = s.substr(entry_at, at - entry_at), body = s.substr(entry_at, at - l.size() - 1 - entry_at);
  jentry e;
  if (l != "sum " + hex64(qdigest(body.data(), body.size())) || !parse_entry(body, e) ||
      (!j.entries.empty() && e.seq != j.entries.back().seq + 1))
    return false;
  e.text = text;
  j.entries.push_back(std::move(e));
  return true;
}

bool qjournal_read(const std::string &path, journal &j) {
  j = journal();
  std::string s;
  if (!read_whole(path, s)) return false;
  std::size_t at = 0;
  auto line = [&](std::string &out) {
    std::size_t nl = s.find('\n', at);
    if (nl == std::string::npos) return false;
    out = s.substr(at, nl - at), at = nl + 1;
    return true;
  };
  std::string l;
  if (!line(l) || std::sscanf(l.c_str(), "rostra-journal 1 %lld", &j.base) != 1) return j.whole = false, true;
  std::size_t entry_at = at;
  unsigned long long d;
  while (line(l)) {
    if (l.compare(0, 5, "seen ") == 0 && entry_at == at - l.size() - 1 && std::sscanf(l.c_str(), "seen %llx", &d) == 1) {
      j.seen.push_back(d), entry_at = at;
      continue;
    }
    if (l.compare(0, 4, "sum ") != 0) continue;
    if (!take_entry(j, s, entry_at, at, l)) break;
    entry_at = at;
  }
  j.whole = entry_at == s.size();
  return true;
}

bool qjournal_begin(const char *data) {
  std::string path = qjournal_path(data);
  journal j;
  if (path.empty()) return false;
  if (qjournal_read(path, j)) return true;
  return put_whole(path, file_text(j));
}

bool qjournal_trim(const std::string &path, long long upto) {
  journal j;
  if (!qjournal_read(path, j)) return false;
  std::size_t drop = 0;
  while (drop < j.entries.size() && j.entries[drop].seq <= upto) ++drop;
  if (!drop && j.whole && j.seen.size() <= seen_cap) return true;
  for (std::size_t i = 0; i < drop; ++i)
    remember(j, j.entries[i].before), remember(j, j.entries[i].after), j.base = j.entries[i].seq;
  j.entries.erase(j.entries.begin(), j.entries.begin() + long(drop));
  return put_whole(path, file_text(j));
}

long long qjournal_last(const std::string &path) {
  journal j;
  if (!qjournal_read(path, j)) return -1;
  return j.entries.empty() ? j.base : j.entries.back().seq;
}

void qjournal_seen(const std::string &path, unsigned long long digest) {
  journal j;
  if (!qjournal_read(path, j) || !j.whole) return;
  for (unsigned long long d : j.seen)
    if (d == digest) return;
  for (const auto &e : j.entries)
    if (e.before == digest || e.after == digest) return;
  append(path, "seen " + hex64(digest) + "\n");
}
