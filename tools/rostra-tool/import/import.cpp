// An import run: the input files (a directory of cards too) read one after another into the
// locked data file's list, the records that cannot be stored written to the rejects file in
// their original text, the report, the save, and the exit status. Nothing vanishes: every
// card or row either comes in or is named in the report (and kept in the rejects file).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "book/book.h"
#include "core/core.h"
#include "csv/csv.h"
#include "import/import.h"
#include "import/import_p.h"
#include "layout.h"
#include "platform/files/dfile.h"
#include "platform/files/dfile_sys.h"
#include "platform/files/dplace.h"
#include "vcard/vcard.h"

namespace {

struct run {
  long added = 0, replaced = 0, kept = 0, refused = 0, unread = 0;  // unread: files of a directory
  std::FILE *report = nullptr;   // the lines for standard output, shown once the run is done
  std::FILE *rejects = nullptr;  // a new file beside the one named, in its place at the end
  int rejects_fd = -1;           // its descriptor
  std::string rejects_tmp;
  std::string header, last_header;  // CSV: the current file's header line, the one last written
  bool header_done = false;
  bool write_failed = false;
  // The records read, in their order, not yet in the list: each one's record (none for the
  // same record of a name once more, which stays out) and its entry in text, which holds
  // one after another, for each record read, whether it stayed out, where it came from and
  // what the report says of it beside its outcome. Where it came from is the start of the
  // place named last before it (the file and "line", say), by its index in heads, and its
  // own tail. So a record read costs a pointer and a few bytes of text besides its own, and
  // the report is told from text in the order read. While reading, a later record may name an
  // earlier one: the place of a kept record's entry waits in its record's link to the next,
  // unused until the records go into the list (a million places would cost 8 MB more), and the
  // hash of the values it was made from (record_source) in its link to the one before, for the
  // same reason.
  std::vector<addrrec *> incoming;
  std::vector<std::string> heads;
  std::string text;
  names_table names;  // the names of incoming, read through incoming_key
};

// The rejects file's temporary name, for the signal handler; set only while it is whole.
char rejects_temp[PATH_MAX];
volatile std::sig_atomic_t rejects_temp_set = 0;

void note_rejects_temp(const std::string &temp) {
  rejects_temp_set = 0;
  if (temp.empty() || temp.size() >= sizeof rejects_temp) return;
  std::memcpy(rejects_temp, temp.c_str(), temp.size() + 1);
  rejects_temp_set = 1;
}

// Interrupted, hung up or told to end: the temporary files go (the data file stays as it
// was), then the signal takes its usual course.
void on_end_signal(int sig) {
  if (rejects_temp_set) (void)pc::dfio::remove_file(rejects_temp);
  pc::fdrop_temp();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

constexpr int END_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// For the run of an import; the dispositions before it are put back at its end. A signal
// that was ignored (nohup) stays ignored.
struct end_signals {
  struct sigaction old[3];
  end_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : END_SIGNALS) sigaddset(&sa.sa_mask, s);
    for (int i = 0; i < 3; ++i) {
      ::sigaction(END_SIGNALS[i], nullptr, &old[i]);
      if (old[i].sa_handler != SIG_IGN) ::sigaction(END_SIGNALS[i], &sa, nullptr);
    }
  }
  ~end_signals() {
    for (int i = 0; i < 3; ++i) ::sigaction(END_SIGNALS[i], &old[i], nullptr);
  }
};

void out(run &r, std::FILE *f, const std::string &s) {
  if (f && std::fwrite(s.data(), 1, s.size(), f) != s.size()) r.write_failed = true;
}


// The key of the record read as index i, for the names table.
const char *incoming_key(const void *r, std::size_t i) { return static_cast<const run *>(r)->incoming[i]->lname; }

// A record's entry in text: the number (head << 1 | stayed out), the tail's length and the
// note's length, each in seven-bit groups, low group first; then the tail and the note.
void put_number(run &r, std::uint64_t v) {
  for (; v >= 0x80; v >>= 7) r.text += char((v & 0x7F) | 0x80);
  r.text += char(v);
}

std::uint64_t get_number(run &r, std::size_t &at) {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char c = static_cast<unsigned char>(r.text[at++]);
    v |= std::uint64_t(c & 0x7F) << shift;
    if (c < 0x80) return v;
  }
}

struct entry {
  bool again;  // the same record of a name once more: stays out
  std::size_t head, tail_at, tail_len, note_len;
};

entry entry_from(run &r, std::size_t &at) {
  entry e;
  const std::uint64_t h = get_number(r, at);
  e.again = h & 1, e.head = std::size_t(h >> 1);
  e.tail_len = std::size_t(get_number(r, at));
  e.note_len = std::size_t(get_number(r, at));
  e.tail_at = at;
  at += e.tail_len + e.note_len;
  return e;
}

std::string where_in(run &r, const entry &e) { return r.heads[e.head] + r.text.substr(e.tail_at, e.tail_len); }
std::string note_in(run &r, const entry &e) { return r.text.substr(e.tail_at + e.tail_len, e.note_len); }

void set_entry_at(addrrec *p, std::size_t at) { std::memcpy(&p->next, &at, sizeof at); }
static_assert(sizeof(addrrec *) >= sizeof(std::uint64_t), "a record's link holds a hash");
void set_source(addrrec *p, std::uint64_t h) { std::memcpy(&p->prev, &h, sizeof h); }
std::uint64_t source_of(const addrrec *p) {
  std::uint64_t h;
  std::memcpy(&h, &p->prev, sizeof h);
  return h;
}

std::string where_of(run &r, std::size_t i) {
  std::size_t at;
  std::memcpy(&at, &r.incoming[i]->next, sizeof at);
  return where_in(r, entry_from(r, at));
}

// A second record of a name in one run is the same person met again only when the record
// (the change date aside) and the values it was made from are the same: two people whose
// records come out alike (a middle name left out, a name shortened to the same bytes)
// differ in their values.
std::string check(run &r, const char *rec) {
  const long t = names_find(r.names, rec);
  if (t < 0) return "";
  const addrrec *first = r.incoming[std::size_t(t)];
  const bool same_record = std::memcmp(first->lname, rec, std::size_t(rec_field[FLD_UDATE].offset)) == 0;
  if (same_record && source_of(first) == record_source) return "";  // the same person once more
  if (same_record)
    return "a second person of the same name came in from " + where_of(r, std::size_t(t)) +
           " in this run (the values differ, though the records would be alike); only one record a name can be stored";
  return "a different record of the same name came in from " + where_of(r, std::size_t(t)) +
         " in this run; only one record a name can be stored";
}

// The report's lines for the values the record holds in another form than the input's, as
// the reader of its card or row gave them with it.
std::string changes_text(const char *rec, const std::vector<field_change> &changes, const std::string &where) {
  std::string text;
  for (const auto &c : changes)
    if (std::string line = change_line(c, name_of(rec) + " (" + where + ")"); !line.empty()) text += line + "\n";
  return text;
}

// A record's entry: where it came from, by the index of its start in r.heads and its tail
// (the start is all up to its last blank, "cards.vcf line", the same for most records of a
// file), and the note; the place where it begins.
std::size_t put_entry(run &r, bool again, const std::string &where, const std::string &note) {
  const std::size_t cut = where.rfind(' ') + 1;  // npos + 1: no blank, all of it a tail
  if (r.heads.empty() || r.heads.back().size() != cut || where.compare(0, cut, r.heads.back()) != 0)
    r.heads.push_back(where.substr(0, cut));
  const std::size_t at = r.text.size();
  put_number(r, std::uint64_t(r.heads.size() - 1) << 1 | again);
  put_number(r, where.size() - cut);
  put_number(r, note.size());
  r.text.append(where, cut, std::string::npos).append(note);
  return at;
}

// A record read is kept aside with what the report will say of it; all of them come into
// the list together once every input is read (merge_incoming), which decides as inserting
// them one after another would. The same record of a name once more (check let it by)
// stays out of the list and is named kept.
void keep(run &r, const char *rec, const std::vector<field_change> &changes, const std::string &where) {
  if (r.incoming.size() >= INT32_MAX) throw std::bad_alloc();  // the table's indexes and places
  const long t = names_find(r.names, rec);
  if (t >= 0) {
    const std::string first = where_of(r, std::size_t(t));
    put_entry(r, true, where, "kept: " + name_of(rec) + " (" + where + "): the same record came in from " + first + "\n");
    r.incoming.push_back(nullptr);
    return;
  }
  addrrec *p = book_alloc();
  if (!p) throw std::bad_alloc();
  std::memcpy(p->lname, rec, RECLEN);
  set_entry_at(p, put_entry(r, false, where, changes.empty() ? std::string() : changes_text(rec, changes, where)));
  set_source(p, record_source);
  r.incoming.push_back(p);
  names_add(r.names, rec, r.incoming.size() - 1);
}

// The kept records into the list; the report names each one that met a name already
// there, and each value stored in another form, in the order they were read. The names
// table is let go first (only the records and the text are needed now), and the new
// records move up in place to the front of incoming.
void merge_incoming(run &r) {
  names_reset(r.names, incoming_key, &r);
  std::vector<addrrec *> &fresh = r.incoming;
  fresh.erase(std::remove(fresh.begin(), fresh.end(), nullptr), fresh.end());
  std::vector<book_merged> result(fresh.size());
  book_merge(fresh.data(), long(fresh.size()), result.data());
  for (std::size_t at = 0, k = 0; at < r.text.size();) {
    const entry e = entry_from(r, at);
    if (e.again) {
      ++r.kept;
      out(r, r.report, note_in(r, e));
      continue;
    }
    addrrec *rec = fresh[k];
    const book_merged got = result[k++];
    if (got == book_merged::added) {
      ++r.added;
      if (e.note_len) out(r, r.report, note_in(r, e));
      continue;
    }
    const std::string where = where_in(r, e);
    if (got == book_merged::replaced) {
      ++r.replaced;
      out(r, r.report, "replaced: " + name_of(rec->lname) + " (" + where + ")\n");
      out(r, r.report, note_in(r, e));
    } else {
      ++r.kept;
      out(r, r.report, "kept: " + name_of(rec->lname) + " (" + where + "): the name is in the file already; --replace replaces it\n");
    }
    book_free(rec);
  }
  std::vector<addrrec *>().swap(r.incoming);
  r.heads.clear();
  std::string().swap(r.text);
}

void refuse(run &r, const std::string &raw, const std::string &where, const std::string &reason) {
  ++r.refused;
  tool_error("refused: " + where + ": " + reason);
  if (!r.rejects) return;
  if (!r.header.empty() && !r.header_done && r.header != r.last_header) out(r, r.rejects, r.header), r.last_header = r.header;
  r.header_done = true;
  out(r, r.rejects, raw);
}

void note(const std::string &text) { std::fprintf(stderr, "rostra-tool: note: %s\n", text.c_str()); }

void drop_rejects(run &r) {
  note_rejects_temp("");
  if (r.rejects) std::fclose(r.rejects);
  r.rejects_fd = -1;
  if (!r.rejects_tmp.empty()) pc::dfio::remove_file(r.rejects_tmp.c_str());
  r.rejects = nullptr;
  r.rejects_tmp.clear();
}

bool same_file(const std::string &a, const struct stat &b) {
  struct stat s;
  return pc::dfio::sys::stat(a.c_str(), &s) == 0 && s.st_dev == b.st_dev && s.st_ino == b.st_ino;
}

// The rejects file may be neither the data file nor an input: writing it would destroy them.
bool rejects_name_ok(const import_opts &o) {
  struct stat st;
  bool exists = pc::dfio::sys::stat(o.rejects.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return tool_error(o.rejects + " is a directory; --rejects names a file"), false;
  bool clash = o.rejects == book_name() || (exists && same_file(book_name(), st));
  for (const auto &f : o.files) clash = clash || f == o.rejects || (exists && same_file(f, st));
  if (clash) tool_error("--rejects " + shown(o.rejects) + " is the data file or an input file; name another file");
  return !clash;
}

// A new file beside the rejects file, marked as the data file's temporary files are, so that
// the next run clears away what a killed one left.
bool open_rejects(run &r, const import_opts &o) {
  pc::fclear(o.rejects.c_str());
  std::string name;
  int fd = pc::ftemp(o.rejects.c_str(), name);
  if (fd >= 0 && pc::dfio::give_mode(fd, nullptr) != 0) {  // the mode the umask gives
    int e = errno;
    pc::dfio::close_fd(fd), pc::dfio::remove_file(name.c_str()), fd = -1, errno = e;
  }
  if (fd < 0) return tool_error(shown(o.rejects) + ": " + std::strerror(errno) + "; nothing was imported"), false;
  r.rejects_tmp = name;
  note_rejects_temp(name);
  r.rejects_fd = fd;
  r.rejects = pc::dfio::stream_of(fd, "wb");
  return r.rejects != nullptr;
}

// The rejects file in its place; false when it could not be written whole.
bool place_rejects(run &r, const import_opts &o) {
  if (!r.rejects) return true;
  bool ok = !r.write_failed && std::fflush(r.rejects) == 0 && pc::dfio::sync_fd(r.rejects_fd);
  ok = std::fclose(r.rejects) == 0 && ok;
  r.rejects = nullptr, r.rejects_fd = -1;
  ok = ok && pc::dfio::put_in_place(r.rejects_tmp, o.rejects, pc::dfio::put::replace) == 0;
  if (ok) pc::dfio::sync_dir(o.rejects);
  note_rejects_temp("");
  if (!ok) {
    tool_error(shown(o.rejects) + ": " + std::strerror(errno ? errno : EIO) + "; the refused records are listed above");
    pc::dfio::remove_file(r.rejects_tmp.c_str());
  }
  r.rejects_tmp.clear();
  return ok;
}

// The files of one argument: a directory gives its .vcf files in name order (marked as
// such: one of them that cannot be read does not hold the others back).
struct input {
  std::string path;
  bool in_dir = false;
};
bool expand(const import_opts &o, const std::string &arg, std::vector<input> &files) {
  struct stat st;
  if (arg == "-" || pc::dfio::sys::stat(arg.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return files.push_back({arg, false}), true;
  if (o.format != "vcard") return tool_error(shown(arg) + " is a directory; only --format vcard reads one"), false;
  std::vector<std::string> names;
  const bool listed = pc::dfio::each_entry(arg, [&](int, const std::string &n) {
    std::string path = arg + "/" + n;
    if (vcf_name(n) && pc::dfio::sys::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(path);
    return false;
  });
  if (!listed) return tool_error(shown(arg) + ": " + std::strerror(errno)), false;
  std::sort(names.begin(), names.end());
  if (names.empty()) note(shown(arg) + ": no .vcf files in this directory");
  for (const auto &n : names) files.push_back({n, true});
  return true;
}

// Reads every input; false when one cannot be read (the message is given).
bool read_all(run &r, const import_opts &o) {
  sink s;
  s.keep = [&r](const char *rec, const std::vector<field_change> &changes, const std::string &where) {
    keep(r, rec, changes, where);
  };
  s.refuse = [&r](const std::string &raw, const std::string &where, const std::string &reason) {
    refuse(r, raw, where, reason);
  };
  s.note = note;
  s.check = [&r](const char *rec) { return check(r, rec); };
  s.header = [&r](const std::string &raw) { r.header = raw, r.header_done = false; };
  std::vector<input> files;
  for (const auto &a : o.files)
    if (!expand(o, a, files)) return false;
  auto in = std::make_unique<in_file>();
  for (const auto &f : files) {
    std::string error;
    bool ok = in_open(*in, f.path, error);
    if (ok) {
      r.header.clear();
      ok = o.format == "vcard" ? vcard_read_file(*in, o.read, s) : csv_read(*in, o.read, s);
      in_close(*in);
      error = in->error;
    }
    if (ok) continue;
    if (!f.in_dir) return tool_error(error + "; nothing was imported"), false;
    ++r.unread;  // the cards read from it before the fault stay in
    tool_error("not read: " + error + "; the directory's other files are read");
  }
  return true;
}

void show_report(run &r, const import_opts &o) {
  if (r.report) {
    std::rewind(r.report);
    char block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, r.report)) > 0) std::fwrite(block, 1, n, stdout);
  }
  std::string dry = o.dry_run ? "dry run: " : "";
  std::printf("%s%ld added, %ld replaced, %ld kept, %ld refused\n", dry.c_str(), r.added, r.replaced, r.kept, r.refused);
  if (r.unread) std::printf("%s%ld file(s) of a directory could not be read\n", dry.c_str(), r.unread);
  if (r.refused && !o.rejects.empty())
    std::printf("%s%ld refused record(s) %s %s\n", dry.c_str(), r.refused, o.dry_run ? "would be written to" : "written to",
                shown(o.rejects).c_str());
  if (o.dry_run) std::printf("dry run: %s was not changed\n", book_name());
}

// The data file of an import, locked for the run: false (with the message given) when it
// cannot be read or another program has it open.
bool open_book() {
  if (!import_load_book(false)) return false;
  if (book_unlocked())
    std::fprintf(stderr, "rostra-tool: note: %s cannot be locked on this file system; importing without the lock "
                 "(a change by another program meanwhile is still caught)\n", book_name());
  if (!book_in_use()) return true;
  tool_error(std::string(book_name()) + " is in use by another program (rostra or rostram has it open); "
             "nothing was imported");
  return false;
}

}  // namespace

bool import_load_book(bool must_exist) {
  const book_outcome loaded = book_load(true, must_exist);
  if (!loaded.ok) tool_error(loaded.why);
  return loaded.ok;
}

// The words tell what became of the file, too.
bool import_save_book() {
  const book_outcome saved = book_save();
  if (saved.ok) return true;
  const char *after = saved.refused == book_refusal::in_use    ? "; nothing was imported"
                      : saved.refused == book_refusal::changed ? "; nothing was imported, run the import again"
                                                               : "; it is as it was";
  tool_error(saved.why + after);
  return false;
}

namespace {

int import_body(run &r, const import_opts &o) {
  if (!o.rejects.empty() && !rejects_name_ok(o)) return IMPORT_FAILED;
  if (!open_book()) return IMPORT_FAILED;
  r.report = std::tmpfile();
  if (!r.report) return tool_error(std::string("a temporary file: ") + std::strerror(errno)), IMPORT_FAILED;
  if (!o.rejects.empty() && !o.dry_run && !open_rejects(r, o)) return IMPORT_FAILED;
  if (!read_all(r, o)) return drop_rejects(r), IMPORT_FAILED;
  merge_incoming(r);
  if (o.strict && (r.refused || r.unread)) {
    bool placed = place_rejects(r, o);
    tool_error(std::to_string(r.refused) + " record(s) refused" +
               (r.unread ? ", " + std::to_string(r.unread) + " file(s) not read" : "") + "; with --strict nothing was imported and " + book_name() +
               " was not changed" + (placed && !o.rejects.empty() && !o.dry_run ? " (the refused ones are in " + shown(o.rejects) + ")" : ""));
    return IMPORT_FAILED;
  }
  if (!o.dry_run && r.added + r.replaced > 0 && !import_save_book()) return drop_rejects(r), IMPORT_FAILED;
  place_rejects(r, o);
  show_report(r, o);
  return r.refused || r.unread ? IMPORT_PARTIAL : 0;
}

}  // namespace

int run_import(const import_opts &o) {
  run r;
  end_signals ends;
  names_reset(r.names, incoming_key, &r);
  strict_values = o.strict;
  try {
    return import_body(r, o);
  } catch (const std::bad_alloc &) {
    drop_rejects(r);
    tool_error(std::string("out of memory; nothing was imported and ") + book_name() + " was not changed");
    return IMPORT_FAILED;
  }
}
