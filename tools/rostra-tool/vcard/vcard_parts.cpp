// A large vCard file read in parts side by side. The file is cut where a line BEGIN:VCARD
// begins; each part is read on a thread of its own, into a log of what it would hand on
// (records, refusals, notes), and the logs are handed on in the file's order, on the
// calling thread, so that the run decides, reports and writes exactly as one reading of the
// whole file would. Whether a record's name was taken earlier in the run is asked only then.
// A part that ended inside a card (the cut was in a card after all), or whose counts of
// left-out names could make the list of them run full, is not used: from its start on,
// the file is read as one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "core/core.h"
#include "layout.h"
#include "platform/files/dfile_sys.h"
#include "platform/files/dplace.h"
#include "vcard/vcard.h"

namespace {

// What a part's reading handed on, in its order. kind: 'k' a record kept (its card's lines
// in the arena, asked about at hand-on time), 'r' refused, 'n' a note.
struct event {
  char kind;
  char rec[RECLEN];
  std::size_t raw_at, raw_len, where_at, where_len;  // in the arena
  std::string text;                                  // the reason or the note
  std::vector<field_change> changes;
  std::uint64_t source;  // the card's record_source
};

struct part {
  std::uint64_t start = 0, end = 0;  // in the file
  long lines_before = 0;
  std::vector<event> events;
  std::string arena;
  vcard_counts counts;
  bool ok = true, open = false, done = false, no_memory = false;
  std::string error;
};

// The size of a part: ROSTRA_TOOL_PART_BYTES sets it (and reads any file in parts), for tests.
// A quarter of a megabyte keeps the parts on their way (a few for each thread) small beside
// the records of a large file; a file below two megabytes is read as one.
constexpr std::uint64_t parts_from = std::uint64_t(2) << 20;
std::size_t part_bytes(bool &forced) {
  const char *v = std::getenv("ROSTRA_TOOL_PART_BYTES");
  long n = v ? std::atol(v) : 0;
  forced = n > 0;
  return forced ? std::size_t(n) : std::size_t(1) << 18;
}

// Where the file is cut: after a line end, before a line that is BEGIN:VCARD; looked for
// a window at a time from every each bytes on.
std::vector<std::uint64_t> cuts(int fd, std::uint64_t size, std::size_t each) {
  std::vector<std::uint64_t> at{0};
  static const char mark[] = "\nBEGIN:VCARD";
  const std::size_t n = sizeof mark - 1;
  std::string w(65536, '\0');
  for (std::uint64_t from = each; from < size;) {
    long got = pc::dfio::read_at(fd, &w[0], w.size(), (long long)(from - 1));
    if (got < long(n)) break;
    const char *f = static_cast<const char *>(memmem(w.data(), std::size_t(got), mark, n));
    if (!f) {
      from += std::uint64_t(got) - n + 1;
      continue;
    }
    const std::uint64_t cut = from - 1 + std::uint64_t(f - w.data()) + 1;
    const std::size_t after = std::size_t(f - w.data()) + n;  // the byte after the mark
    if (after < std::size_t(got) && w[after] != '\r' && w[after] != '\n') {  // BEGIN:VCARDS...
      from = cut + 1;
      continue;
    }
    if (after >= std::size_t(got) && cut + n - 1 < size) {  // the window ends there: look again
      from = cut;
      continue;
    }
    at.push_back(cut);
    from = cut + each;
  }
  at.push_back(size);
  return at;
}

// The lines of each part but the last, counted side by side: a part's line numbers go on
// from those before it.
bool count_parts(int fd, std::vector<part> &parts, unsigned threads) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<long> lines(parts.size(), 0);
  auto count = [&] {
    std::string buf;
    for (std::size_t k; (k = next++) + 1 < parts.size();) {
      buf.resize(std::size_t(parts[k].end - parts[k].start));
      if (pc::dfio::read_at(fd, &buf[0], buf.size(), (long long)parts[k].start) != long(buf.size())) failed = true;
      else lines[k] = in_count_lines(buf.data(), buf.data() + buf.size());
    }
  };
  std::vector<std::thread> crew;
  try {
    for (unsigned t = 1; t < threads; ++t) crew.emplace_back(count);
  } catch (const std::system_error &) {
  }
  count();
  for (auto &t : crew) t.join();
  for (std::size_t k = 1; k < parts.size(); ++k) parts[k].lines_before = parts[k - 1].lines_before + lines[k - 1];
  return !failed;
}

// The part read on its own into its log.
void read_part(const std::string &path, const read_opts &o, const std::string &name, part &pt) {
  auto in = std::make_unique<in_file>();
  in->path = path, in->name = name, in->number = pt.lines_before;
  in->fd = pc::dfio::sys::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  in->f = in->fd < 0 ? nullptr : pc::dfio::stream_of(in->fd, "rb");
  if (!in->f || std::fseek(in->f, long(pt.start), SEEK_SET) != 0) {
    pt.ok = false, pt.error = name + ": " + std::strerror(errno);
    if (in->f) std::fclose(in->f);
    else if (in->fd >= 0) pc::dfio::close_fd(in->fd);
    return;
  }
  in->left = pt.end - pt.start;
  in->utf16 = 0;  // known: the file's start is not UTF-16
  sink s;
  std::size_t raw_at = 0, raw_len = 0;
  s.kept_raw = [&](std::string_view raw) { raw_at = pt.arena.size(), raw_len = raw.size(), pt.arena.append(raw); };
  s.keep = [&](const char *rec, const std::vector<field_change> &changes, const std::string &where) {
    pt.events.push_back(event{'k', {}, raw_at, raw_len, pt.arena.size(), where.size(), std::string(), {}, record_source});
    pt.arena += where;
    std::memcpy(pt.events.back().rec, rec, RECLEN);
    for (const auto &c : changes)
      if (std::strcmp(c.how, "form") != 0) pt.events.back().changes.push_back(c);  // the only ones the report tells
  };
  s.refuse = [&](const std::string &raw, const std::string &where, const std::string &reason) {
    pt.events.push_back(event{'r', {}, pt.arena.size(), raw.size(), pt.arena.size() + raw.size(), where.size(), reason, {}, 0});
    pt.arena.append(raw).append(where);
  };
  s.note = [&](const std::string &text) { pt.events.push_back(event{'n', {}, 0, 0, 0, 0, text, {}, 0}); };
  pt.events.reserve(std::size_t(pt.end - pt.start) / 200);  // a card of a few lines is some 250 bytes
  pt.arena.reserve(std::size_t(pt.end - pt.start) + std::size_t(pt.end - pt.start) / 4);
  try {
    pt.ok = vcard_read_part(*in, o, s, pt.counts, pt.open);
    if (!pt.ok) pt.error = in->error;
  } catch (const std::bad_alloc &) {
    pt.ok = false, pt.no_memory = true;
  }
  std::fclose(in->f);
}

// The log handed on; false when the part stopped on an error (in.error).
bool hand_on(part &pt, in_file &in, sink &s) {
  std::string where;  // kept from record to record, as the reader's own is
  for (event &e : pt.events) {
    if (e.kind == 'n') {
      s.note(e.text);
      continue;
    }
    record_source = e.source;
    std::string reason = e.kind == 'r' ? e.text : s.check(e.rec);
    where.assign(pt.arena, e.where_at, e.where_len);
    if (e.kind == 'r' || !reason.empty()) s.refuse(pt.arena.substr(e.raw_at, e.raw_len), where, reason);
    else s.keep(e.rec, e.changes, where);
  }
  if (!pt.ok) in.error = pt.error;
  return pt.ok;
}

// Whether the part's counts can be added to the file's without changing what the note says:
// while fewer names than the note tells apart are counted, every name is counted as itself.
bool counts_add(vcard_counts &file, const vcard_counts &p) {
  std::size_t names = file.left_out.size();
  for (const auto &n : p.left_out) names += !file.left_out.count(n.first);
  if (names > left_out_names) return false;
  for (const auto &n : p.left_out) file.left_out[n.first] += n.second;
  if (!file.categ_blank && p.categ_blank) file.categ_example = p.categ_example;
  file.categ_blank += p.categ_blank;
  return true;
}

// The threads' work: each takes the next part, never more than a few ahead of the hand-on.
struct crew {
  std::mutex m;
  std::condition_variable cv;
  std::size_t next = 0, handed = 0, ahead = 0;
  bool stop = false;
};

void work(crew &c, std::vector<part> &parts, const std::string &path, const read_opts &o, const std::string &name) {
  for (;;) {
    std::size_t k;
    {
      std::unique_lock<std::mutex> lock(c.m);
      c.cv.wait(lock, [&] { return c.stop || c.next >= parts.size() || c.next < c.handed + c.ahead; });
      if (c.stop || c.next >= parts.size()) return;
      k = c.next++;
    }
    read_part(path, o, name, parts[k]);
    std::lock_guard<std::mutex> lock(c.m);
    parts[k].done = true;
    c.cv.notify_all();
  }
}

// The rest of the file from offset at, read as one, with the counts so far.
bool read_rest(in_file &in, const read_opts &o, sink &s, std::uint64_t at, long lines_before, vcard_counts &counts) {
  if (std::fseek(in.f, long(at), SEEK_SET) != 0) return in.error = in.name + ": " + std::strerror(errno), false;
  in.pos = in.len = 0, in.base = 0, in.keep = in_no_keep, in.utf16 = 0, in.number = lines_before;
  bool open = false;
  if (!vcard_read_part(in, o, s, counts, open)) return false;
  vcard_file_notes(in, counts, s);
  return true;
}

// The file's parts, each to be read on its own; none where it is read as one: standard
// input, not a regular file, a small file, UTF-16 or a UTF-8 mark, or too few parts.
std::vector<part> plan_parts(const in_file &in, unsigned cores) {
  bool forced = false;
  const std::size_t each = part_bytes(forced);
  struct stat st;
  if (in.path == "-" || !in.f || in.fd < 0 || pc::dfio::sys::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (!forced && std::uint64_t(st.st_size) < parts_from) || st.st_size == 0)
    return {};
  // UTF-16 (a byte order mark, or NULs among the first bytes) and a UTF-8 mark: read as one.
  char head[512];
  const long got = pc::dfio::read_at(in.fd, head, sizeof head, 0);
  if (got < 3 || std::memchr(head, 0, std::size_t(got)) || std::memcmp(head, "\xEF\xBB\xBF", 3) == 0 ||
      std::memcmp(head, "\xFF\xFE", 2) == 0 || std::memcmp(head, "\xFE\xFF", 2) == 0)
    return {};
  const std::vector<std::uint64_t> at = cuts(in.fd, std::uint64_t(st.st_size), each);
  if (at.size() < 3) return {};
  std::vector<part> parts(at.size() - 1);
  for (std::size_t k = 0; k < parts.size(); ++k) parts[k].start = at[k], parts[k].end = at[k + 1];
  if (!count_parts(in.fd, parts, cores)) return {};
  return parts;
}

// Each part's log handed on in order, as the crew finishes it; from k on, the file is read
// as one (rest) where a part ends inside a card or the counts would tell too many names.
// False when a part stopped on an error.
bool hand_on_parts(crew &c, std::vector<part> &parts, in_file &in, sink &s, vcard_counts &counts, std::size_t &k,
                   bool &rest) {
  for (; k < parts.size(); ++k) {
    {
      std::unique_lock<std::mutex> lock(c.m);
      c.cv.wait(lock, [&] { return parts[k].done; });
    }
    part &pt = parts[k];
    if (pt.no_memory) throw std::bad_alloc();
    if (pt.ok && ((pt.open && k + 1 < parts.size()) || !counts_add(counts, pt.counts))) {
      rest = true;  // from here on, one reading
      return true;
    }
    const bool ok = hand_on(pt, in, s);
    part gone = std::move(pt);  // its memory back (a string moved into keeps its own buffer)
    pt = part();
    std::lock_guard<std::mutex> lock(c.m);
    c.handed = k + 1;
    c.cv.notify_all();
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool vcard_read_file(in_file &in, const read_opts &o, sink &s) {
  const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<part> parts = plan_parts(in, cores);
  if (parts.empty()) return vcard_read(in, o, s);
  crew c;
  c.ahead = std::size_t(cores) + 1;
  std::vector<std::thread> threads;
  try {
    for (unsigned t = 0; t < cores; ++t) threads.emplace_back(work, std::ref(c), std::ref(parts), in.path, o, in.name);
  } catch (const std::system_error &) {  // no room for another thread (a limit on memory): fewer
  }
  if (threads.empty()) return vcard_read(in, o, s);
  vcard_counts counts;
  bool ok = true, rest = false, no_memory = false;
  std::size_t k = 0;
  try {
    ok = hand_on_parts(c, parts, in, s, counts, k, rest);
  } catch (const std::bad_alloc &) {
    no_memory = true;
  }
  {
    std::lock_guard<std::mutex> lock(c.m);
    c.stop = true;
    c.cv.notify_all();
  }
  for (auto &t : threads) t.join();
  if (no_memory) throw std::bad_alloc();
  if (rest) return read_rest(in, o, s, parts[k].start, parts[k].lines_before, counts);
  if (ok) vcard_file_notes(in, counts, s);
  return ok;
}

// The file's notes once its cards are read: the properties left out, the categories blank.
void vcard_file_notes(const in_file &in, const vcard_counts &counts, sink &s) {
  if (!counts.left_out.empty()) {
    std::string list;
    for (const auto &n : counts.left_out) list += (list.empty() ? "" : ", ") + std::to_string(n.second) + " " + shown(n.first);
    s.note(in.name + ": left out, a record has no field for them: " + list);
  }
  if (counts.categ_blank)
    s.note(in.name + ": " + std::to_string(counts.categ_blank) +
           " record(s) with no category that fits the 3-character field (such as " + quoted(counts.categ_example) +
           "); their category is blank");
}
