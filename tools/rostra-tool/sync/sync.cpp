// A sync run: the data file (locked for the run) and the vdir made to agree, both ways.
// The pair is read (the book, every card file, the state), each record and card decided on
// (sync_apply.cpp), then the work is done in an order that a kill anywhere cannot turn
// into a loss or a double: what is deleted is kept under the state's place first, then the
// cards are written in one batch, the data file saved, and the state written last. A run
// killed before its state leaves work the next run finds done on one side: it sees the
// same value on both and links the two again. With nothing changed nothing is written.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "book/book.h"
#include "cards/cards.h"
#include "core/core.h"
#include "platform/files/dfile.h"
#include "platform/files/dfile_sys.h"
#include "platform/files/dplace.h"
#include "store_journal.h"
#include "sync/sync_run.h"
#include "vcard/vcard.h"

namespace {

long long mtime_of(const struct stat &st) { return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec; }

// A regular file's bytes (never through a link, never a device or a pipe), up to max_unit:
// 1 read, 2 larger than a card can be (not read; its size and time in out), 0 not a regular
// file, -1 an error (errno).
int read_bytes(int dirfd, const std::string &name, std::string &out) {
  struct stat st;
  switch (pc::dfio::read_regular(dirfd, name, max_unit, out, st)) {
  case pc::dfio::got::whole: return 1;
  case pc::dfio::got::not_regular: return 0;
  case pc::dfio::got::failed: return -1;
  case pc::dfio::got::too_large: break;
  }
  out = std::to_string(st.st_size) + " " + std::to_string(st.st_ino) + " " + std::to_string(mtime_of(st));
  return 2;
}

// A file larger than a card can be is refused unread; its hash is of its size and time.
void set_too_big(card_file &c) {
  c.too_big = c.read_done = true;
  c.hash = card_hash(c.bytes);
  c.read.reason = "at " + std::to_string(std::stoll(c.bytes) >> 20) + " MiB it is larger than a card can be (" +
                  std::to_string(max_unit >> 20) + " MiB); not read";
  c.bytes.clear();
}

// The directory opened, so that its cards are read in the directory listed whatever its
// name comes to mean meanwhile, and its card names in name order: the descriptor, or -1
// with the message given.
int open_cards(const std::string &dir, std::vector<std::string> &names) {
  const int d = pc::dfio::sys::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0 && pc::dfio::each_entry_at(d, ".", [&](int, const std::string &n) {
        if (vcf_name(n)) names.push_back(n);
        return false;
      })) {
    std::sort(names.begin(), names.end());
    return d;
  }
  const int e = errno;
  if (d >= 0) pc::dfio::close_fd(d);
  tool_error(shown(dir) + ": " + std::strerror(e));
  return -1;
}

// The vdir's card files in name order; a file with more than one card, or a UID of ours
// that two files give, is held: named, never rewritten or removed.
bool read_dir(sync_run &R) {
  std::vector<std::string> names;
  const int d = open_cards(R.o.dir, names);
  if (d < 0) return false;
  struct closes {
    int fd;
    ~closes() { pc::dfio::close_fd(fd); }
  } closing{d};
  std::unordered_map<std::string, std::vector<int>> own;
  for (const auto &n : names) {
    card_file c;
    c.name = n;
    int got = read_bytes(d, n, c.bytes);
    if (got < 0) return tool_error(shown(R.o.dir + "/" + n) + ": " + std::strerror(errno)), false;
    if (got == 0) continue;
    if (got == 2) {
      set_too_big(c);
    } else {
      c.hash = card_hash(c.bytes);
      c.scan = scan_card(c.bytes);
    }
    if (c.scan.cards > 1) c.held = true, c.held_why = "it holds " + std::to_string(c.scan.cards) + " cards";
    std::string uuid = own_uuid(c.scan.uid);
    if (!uuid.empty()) own[uuid].push_back(int(R.cards.size()));
    R.card_named[n] = int(R.cards.size());
    R.cards.push_back(std::move(c));
  }
  for (const auto &o : own) {
    if (o.second.size() < 2) continue;
    std::string files;
    for (int i : o.second) files += " " + shown(R.cards[std::size_t(i)].name);
    for (int i : o.second) {
      card_file &c = R.cards[std::size_t(i)];
      c.held = true;
      c.held_why = (c.held_why.empty() ? "" : c.held_why + ", ") + "its UID " + o.first + " is in" + files;
    }
  }
  return true;
}

// The cards: every write and removal in one batch. A write that did not happen leaves its
// link as it stood (or none), so the next run tries again.
void commit_cards(sync_outcome &X) {
  if (X.set.writes.empty() && X.set.removes.empty()) return;
  if (!cardset_commit(X.set)) X.failed = true;
  std::vector<bool> drop(X.links.size(), false);
  for (std::size_t i = 0; i < X.set.writes.size(); ++i) {
    if (X.set.writes[i].done) continue;
    std::size_t l = std::size_t(X.write_link[i]);
    if (X.has_fallback[i]) X.links[l] = X.write_fallback[i];
    else drop[l] = true;
  }
  std::vector<sync_link> kept;
  for (std::size_t l = 0; l < X.links.size(); ++l)
    if (!drop[l]) kept.push_back(std::move(X.links[l]));
  X.links.swap(kept);
  // A removal that did not happen: the card is still there, and the next run decides again.
}

// Each link's card as last synced, kept for making it again should the phone delete it.
void keep_cards(sync_run &R, sync_outcome &X) {
  std::unordered_map<std::string, const std::string *> now;
  for (const auto &c : R.cards)
    if (!c.too_big) now[c.name] = &c.bytes;
  for (const auto &w : X.set.writes)
    if (w.done) now[w.name] = &w.bytes;
  std::vector<synced_card> cards;
  for (const auto &l : X.links) {
    auto f = now.find(l.file);
    cards.push_back({l.file, l.hash, f == now.end() ? nullptr : f->second});
  }
  keep_synced(R.st, R.o.dir, cards);
}

// The book back into the list in key order (equal keys as they stood), and saved; each
// record's place in the file after it into place (by its index in the run), and the
// digest of the file into digest. Each record read from the file keeps its origin, so the
// journal's entry tells what became of it.
bool save_book(sync_run &R, std::vector<long> &place, unsigned long long &digest) {
  book_clear();
  std::vector<std::size_t> order;
  for (std::size_t r = 0; r < R.recs.size(); ++r)
    if (!R.recs[r].bytes.empty()) order.push_back(r);
  std::stable_sort(order.begin(), order.end(), [&R](std::size_t a, std::size_t b) {
    return book_key_compare(R.recs[a].bytes.data(), R.recs[b].bytes.data()) < 0;
  });
  place.assign(R.recs.size(), -1);
  digest = qdigest(nullptr, 0);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string &bytes = R.recs[order[i]].bytes;
    if (!book_append(bytes.data(), order[i] < R.loaded ? long(order[i]) : -1)) throw std::bad_alloc();
    place[order[i]] = long(i);
    digest = qdigest(bytes.data(), bytes.size(), digest);
  }
  const book_outcome saved = book_save();
  if (!saved.ok) tool_error(saved.why + "; it is as it was, the cards written are found again by the next sync");
  return saved.ok;
}

bool same_links(std::vector<sync_link> a, std::vector<sync_link> b) {
  if (a.size() != b.size()) return false;
  auto by_file = [](const sync_link &x, const sync_link &y) { return x.file < y.file; };
  std::sort(a.begin(), a.end(), by_file), std::sort(b.begin(), b.end(), by_file);
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].file != b[i].file || a[i].uid != b[i].uid || a[i].hash != b[i].hash || a[i].rec != b[i].rec ||
        a[i].card != b[i].card || a[i].pos != b[i].pos || a[i].agreed != b[i].agreed)
      return false;
  return true;
}

// How the book fits the state (sync_match.cpp's follow_journal): told by the journal, a
// first sync for a copy put back (or a state whose records are not the book's), or the
// records matched by their fields.
void fit_book(sync_run &R, std::string &why) {
  book_fit f = follow_journal(R);
  bool fits = f == book_fit::same || f == book_fit::followed;
  for (std::size_t l = 0; f == book_fit::same && l < R.st.links.size(); ++l) {
    long p = R.st.links[l].pos;
    if (p >= 0 && (std::size_t(p) >= R.recs.size() || R.recs[std::size_t(p)].bytes != R.st.links[l].rec)) fits = false;
  }
  if (fits) return void(R.followed = true);
  if (f == book_fit::unknown) {
    std::printf("the data file was changed where its journal does not tell; records are linked to their cards "
                "by their fields, only where that is sure\n");
    return;
  }
  R.first = true;
  why = f == book_fit::earlier ? "the data file holds what it held before the last sync (a copy put back?)"
                               : "the sync state does not fit the data file";
  R.st.links.clear();
}

// The rejects file's temporary file (R.rejects_fd), made before anything changes (so that a
// place that takes no file stops the run first) and put in place at its end; -1 without
// --rejects.
bool open_rejects(sync_run &R) {
  if (R.o.rejects.empty()) return true;
  pc::fclear(R.o.rejects.c_str());
  R.rejects_fd = pc::ftemp(R.o.rejects.c_str(), R.rejects_temp);
  if (R.rejects_fd >= 0 && pc::dfio::give_mode(R.rejects_fd, nullptr) == 0) return true;
  int e = errno;
  if (R.rejects_fd >= 0)
    pc::dfio::close_fd(R.rejects_fd), pc::dfio::remove_file(R.rejects_temp.c_str()), R.rejects_fd = -1;
  tool_error(shown(R.o.rejects) + ": " + std::strerror(e) + "; nothing was synced");
  return false;
}

bool write_rejects(sync_run &R, sync_outcome &X) {
  if (R.rejects_fd < 0) return true;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(X.rejects.data());
  bool ok = pc::dfio::write_at(R.rejects_fd, p, X.rejects.size(), -1);
  int e = errno;
  if (ok) ok = pc::dfio::make_durable(R.rejects_fd), e = errno;  // closed whatever came
  else pc::dfio::close_fd(R.rejects_fd);
  R.rejects_fd = -1;
  if (!ok) pc::dfio::remove_file(R.rejects_temp.c_str());
  else if (pc::dfio::put_in_place(R.rejects_temp, R.o.rejects, pc::dfio::put::replace) != 0) ok = false, e = errno;
  if (ok) pc::dfio::sync_dir(R.o.rejects);
  else tool_error(shown(R.o.rejects) + ": " + std::strerror(e ? e : EIO) + "; the refused cards are named above");
  return ok;
}

// The rejects file may be neither the data file nor in the vdir, where the next sync would
// take it for a card.
bool rejects_ok(sync_run &R, const struct stat &dir) {
  if (R.o.rejects.empty()) return true;
  std::string r = R.o.rejects, parent = r.find('/') == std::string::npos ? "." : r.substr(0, r.rfind('/') + 1);
  struct stat p, f, db;
  namespace sys = pc::dfio::sys;
  bool in_dir = sys::stat(parent.c_str(), &p) == 0 && p.st_dev == dir.st_dev && p.st_ino == dir.st_ino;
  bool is_db = r == book_name() || (sys::stat(r.c_str(), &f) == 0 && sys::stat(book_name(), &db) == 0 && f.st_dev == db.st_dev &&
                                 f.st_ino == db.st_ino);
  if (in_dir || is_db)
    tool_error("--rejects " + shown(r) + " is in the directory synced or is the data file; name another file");
  return !in_dir && !is_db;
}

// The directory and the data file, locked, with the rejects file's temporary: false (with
// the message given) when the run cannot begin. The book's records into the run.
bool open_pair(sync_run &R) {
  struct stat st;
  if (pc::dfio::sys::stat(R.o.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return tool_error(shown(R.o.dir) + " is not a directory; nothing was synced"), false;
  if (!rejects_ok(R, st)) return false;
  const book_outcome loaded = book_load(true, false);
  if (!loaded.ok) return tool_error(loaded.why), false;
  if (book_in_use())
    return tool_error(std::string(book_name()) + " is in use by another program (rostra or rostram has it open); "
                      "nothing was synced"),
           false;
  if (!open_rejects(R)) return false;
  R.digest = qdigest(nullptr, 0);
  for (const char *rec = book_first(); rec; rec = book_next(rec)) {
    R.recs.push_back({std::string(rec, std::size_t(RECLEN)), -1, false});
    ++R.keys[upper_key(R.recs.back().bytes)];
    R.digest = qdigest(rec, RECLEN, R.digest);
  }
  R.loaded = R.recs.size();
  return true;
}

// The state as last written (into was, as it stood before this run) and the cards, matched
// to the book; a first sync told with its reason. False when the state's place or the
// directory cannot be read.
bool read_pair(sync_run &R, sync_state &was) {
  if (!state_place(book_name(), R.o.dir, R.st)) return false;
  // The journal from the first sync on; the list is then marked again so that this run's
  // own save has its entry.
  if (qjournal_begin(book_name())) R.journal = qjournal_path(book_name());
  qjournal_mark();
  std::string why;
  R.first = !state_load(R.st, why);
  std::sort(R.st.refused.begin(), R.st.refused.end());
  if (!R.first) fit_book(R, why);
  was = R.st;
  cardset_tidy(R.o.dir);
  if (!read_dir(R)) return false;
  match_links(R);
  // A state none of whose cards, or none of whose records, is there any more belongs to
  // another directory or data file (an emptied vdir, a book put in the file's place): a
  // sync by it would delete everything on the other side.
  // (A book emptied in the programs is told by the journal, and is the user's.)
  if (!R.first && !R.st.links.empty() &&
      (std::count(R.link_card.begin(), R.link_card.end(), -1) == long(R.link_card.size()) ||
       (!R.followed && std::count(R.link_rec.begin(), R.link_rec.end(), -1) == long(R.link_rec.size())))) {
    R.first = true, R.followed = false;
    why = "none of the cards or none of the records of the last sync is there";
    R.st.links.clear();
    for (auto &c : R.cards) c.link = -1;
    for (auto &b : R.recs) b.link = -1;
    match_links(R);
  }
  if (R.first) std::printf("first sync of %s and %s: %s\n", book_name(), shown(R.o.dir).c_str(), why.c_str());
  return true;
}

// The state after a saved book (place: each record's place in the file now, digest the
// file's), written when a link or a refusal changed; false when it could not be written.
bool write_state(sync_run &R, sync_outcome &X, const sync_state &was, const std::vector<long> &place,
                 unsigned long long digest) {
  for (auto &l : X.links)
    if (l.pos >= 0 && X.book_changed) l.pos = place[std::size_t(l.pos)];
  R.st.links = X.links;
  R.st.refused = X.refused_now;
  R.st.data_digest = digest;
  R.st.records = X.book_changed ? long(place.size()) - long(std::count(place.begin(), place.end(), -1))
                                : long(R.recs.size());
  R.st.journal_seq = R.journal.empty() ? -1 : qjournal_last(R.journal);
  // (A run that changes no link and no refusal writes nothing: the state's point stays where
  // it was, and the journal from there still tells the same.)
  if (same_links(was.links, X.links) && X.refused_now == was.refused) return true;
  if (!state_save(R.st)) return false;
  if (!R.journal.empty()) {
    // The point left behind stays known as a content the file had: a copy of it put
    // back is then told from a save the journal missed.
    if (was.data_digest && was.data_digest != R.st.data_digest) qjournal_seen(R.journal, was.data_digest);
    qjournal_trim(R.journal, journal_reached(R.st));
  }
  return true;
}

void print_report(const sync_run &R, const sync_outcome &X) {
  for (const auto &line : X.report) std::printf("%s\n", line.c_str());
  std::printf("%ld to the cards, %ld to the book, %ld new cards, %ld new records, %ld cards deleted, "
              "%ld records deleted, %ld conflicts, %ld refused, %ld held\n",
              X.to_cards, X.to_book, X.new_cards, X.new_records, X.deleted_cards, X.deleted_records, X.conflicts,
              X.refused, X.held);
  if (X.deleted_cards + X.deleted_records) std::printf("what was deleted is kept in %sdeleted/\n", shown(R.st.place).c_str());
  if (X.still_refused)
    std::printf("%ld card%s still not in the book, %s\n", X.still_refused, X.still_refused == 1 ? "" : "s",
                R.o.rejects.empty() ? "refused before (--rejects FILE keeps them)" : "see the rejects file");
}

int sync_body(sync_run &R, sync_outcome &X) {
  sync_state was;
  if (!open_pair(R) || !read_pair(R, was)) return IMPORT_FAILED;
  sync_decide_all(R, X);
  tool_step("decided");
  commit_cards(X);
  std::vector<long> place;
  unsigned long long digest = R.digest;
  bool saved = !X.book_changed || save_book(R, place, digest);
  tool_step("saved");
  if (!saved) X.failed = true;
  // The state only after the book: should the save fail, the next run finds the cards
  // written and takes what the book did not keep from them again.
  std::sort(X.refused_now.begin(), X.refused_now.end());
  bool kept = saved && write_state(R, X, was, place, digest);
  if (saved && !kept) X.failed = true;
  // After the state: the cards of the old one go only once the new one stands.
  if (kept) keep_cards(R, X);
  tool_step("state");
  if (!write_rejects(R, X)) X.failed = true;
  print_report(R, X);
  return sync_status(X);
}

}  // namespace

// The run's exit status. 0: it did its work and nothing waits for the user. 2: it did its
// work, and something needs the user: a conflict, a card refused for the first time (or
// changed since), something held; all else is settled, written and fit to upload. 1: it
// failed (something could not be read or written); what it wrote is whole, but look first.
int sync_status(sync_outcome &X) {
  if (X.failed) return IMPORT_FAILED;
  return X.conflicts || X.refused || X.held ? IMPORT_PARTIAL : 0;
}

int run_sync(const sync_opts &o) {
  sync_run R;  // the run's working state, and what its decisions come to
  sync_outcome X;
  R.o = o;
  int status;
  try {
    status = sync_body(R, X);
  } catch (const std::bad_alloc &) {
    tool_error("out of memory; the state was not changed, the next sync finds what was done");
    status = IMPORT_FAILED;
  }
  if (R.rejects_fd >= 0)  // a run that stopped early
    pc::dfio::close_fd(R.rejects_fd), pc::dfio::remove_file(R.rejects_temp.c_str()), R.rejects_fd = -1;
  return status;
}
