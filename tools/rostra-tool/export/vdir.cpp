// Export into a vdir: one .vcf file for each record, named after its UID, the layout that
// khard reads. Exporting again updates the directory: a changed card is rewritten, an
// unchanged one left as it is, and a card whose record is gone removed, all of them in one
// batch (every new file written and made durable before any is put in its place). A
// directory the export makes is filled beside its name and then takes the empty one's place.
//
// The export owns the directory alone. A directory that other programs write to (a card
// whose UID the tool did not make) or that a sync keeps in step is refused: there a
// rewrite from the record would undo the other side's work, and the sync is the way. A card
// of the tool's that another program changed (a property the export never writes, another
// PRODID, more than one card in the file, or its UID in two files) is neither rewritten
// nor removed, only named.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <unordered_set>

#include "cards/cards.h"
#include "core/core.h"
#include "export/export.h"
#include "book/book.h"
#include "platform/files/dfile_sys.h"
#include "platform/files/dplace.h"
#include "sync/sync.h"
#include "vcard/vcard.h"

namespace {

// A card file as the export judges it.
struct card_file {
  std::string name, uuid;  // uuid: of a UID the tool made, "" for any other or none
  std::string touched;     // what shows another program's hand, "" when none
  std::string bytes;       // as read: a file that changed since is not written over
};

// The properties the export writes, each at most once: its group-free name and parameters.
const char *const own_lines[] = {"BEGIN",      "VERSION", "PRODID", "UID", "KIND",          "N",  "FN", "ORG",
                                 "X-ROSTRA-NAME", "TEL;VALUE=TEXT", "ADR", "CATEGORIES", "REV", "X-ROSTRA-UDATE",
                                 "END"};

// A card file's bytes, as far as the first block past the largest a card can be.
bool read_whole(const std::string &path, std::string &bytes) {
  struct stat st;
  const int fd = pc::dfio::open_regular(AT_FDCWD, path, false, st);
  if (fd < 0) return false;
  char buf[65536];
  long n = 0;
  bytes.clear();
  while (bytes.size() <= max_unit && (n = pc::dfio::read_some(fd, buf, sizeof buf)) > 0) bytes.append(buf, std::size_t(n));
  const int e = errno;
  pc::dfio::close_fd(fd);
  errno = e;
  return n >= 0;
}

// The card's content lines unfolded; its UID; and the first sign of another program.
card_file judge(const std::string &name, const std::string &bytes) {
  card_file c;
  c.name = name;
  std::map<std::string, int> seen;
  std::string uid;
  int cards = 0;
  for (const vline &v : vcard_lines(bytes, own_card_lines)) {
    const std::string &l = v.text;
    const std::size_t colon = v.colon;
    std::string head = upper(l.substr(0, colon)), value = colon == std::string::npos ? "" : l.substr(colon + 1);
    std::string prop = head.substr(0, head.find(';'));
    if (prop == "BEGIN" && upper(trim(value)) == "VCARD") ++cards;
    if (prop == "UID" && uid.empty()) uid = trim(value);
    bool ours = std::find_if(std::begin(own_lines), std::end(own_lines),
                             [&](const char *o) { return head == o; }) != std::end(own_lines);
    if (c.touched.empty() && !ours) c.touched = "it holds " + shown(head.substr(0, 40));
    if (c.touched.empty() && ++seen[head] > 1) c.touched = "it holds " + shown(prop) + " twice";
    if (c.touched.empty() && prop == "PRODID" && trim(value) != own_prodid)
      c.touched = "its PRODID is " + shown(trim(value).substr(0, 60));
  }
  c.uuid = own_uuid(uid);
  if (cards > 1) c.touched = "it holds " + std::to_string(cards) + " cards";
  else if (c.touched.empty() && !seen.count("PRODID")) c.touched = "it has no PRODID";
  return c;
}

}  // namespace

// A directory made with the ones above it that are missing, as mkdir -p makes them; made:
// this call made dir itself.
static bool make_dirs(const std::string &dir, bool &made) {
  for (std::size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
    std::string part = dir.substr(0, at);
    const bool ok = part.empty() || pc::dfio::sys::mkdir(part.c_str(), 0700) == 0;
    if (!ok && errno != EEXIST) return false;
    if (at == std::string::npos) return made = ok, true;
  }
}

namespace {

// One export into a directory: the cards found there, what is to be written or removed, and
// whether anything failed.
struct vdir_run {
  std::string dir, use_sync;
  std::map<std::string, card_file> cards;  // the tool's cards by UUID
  std::vector<std::string> foreign;
  std::unordered_set<std::string> names;  // everything in the directory, cards or not
  std::set<std::string> current;          // the UUIDs the records give
  cardset batch;
  long unchanged = 0;
  bool failed = false;
};

// The directory, made when missing (made: by this run), may take the export: 0, or the
// exit code with the message given.
int check_dir(vdir_run &v, bool &made) {
  struct stat st;
  const std::string &dir = v.dir;
  if (pc::dfio::sys::stat(dir.c_str(), &st) != 0 && errno == ENOENT && !make_dirs(dir, made))
    return tool_error(shown(dir) + ": " + std::strerror(errno)), EXIT_DATA;
  if (pc::dfio::sys::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return tool_error(shown(dir) + " is not a directory"), EXIT_DATA;
  std::string state = sync_state_naming(book_name(), dir);
  if (!state.empty())
    return tool_error(shown(dir) + " is kept in step by a sync (its state is in " + shown(state) +
                      "): nothing is exported" + v.use_sync),
           EXIT_DATA;
  return 0;
}

// The directory's card files, each judged; false (with the message given) when it cannot
// be listed.
bool read_cards(vdir_run &v) {
  const bool listed = pc::dfio::each_entry(v.dir, [&](int, const std::string &n) {
    std::string path = v.dir + "/" + n, bytes;
    struct stat st;
    v.names.insert(n);
    if (!vcf_name(n) || pc::dfio::sys::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!read_whole(path, bytes)) {
      tool_error(shown(path) + ": " + std::strerror(errno ? errno : EIO) + "; it is left alone"), v.failed = true;
      return false;
    }
    card_file c = judge(n, bytes);
    c.bytes = std::move(bytes);
    if (c.uuid.empty()) {
      v.foreign.push_back(n);
    } else if (v.cards.count(c.uuid)) {  // one UID in two files: neither is the tool's to manage
      v.cards[c.uuid].touched = "its UID is also in " + shown(n);
    } else {
      v.cards[c.uuid] = std::move(c);
    }
    return false;
  });
  if (!listed) return tool_error(shown(v.dir) + ": " + std::strerror(errno)), false;
  return true;
}

// Cards of other programs in the directory: the export is refused (true, the message given).
bool has_foreign(vdir_run &v) {
  if (v.foreign.empty()) return false;
  std::sort(v.foreign.begin(), v.foreign.end());
  std::string which = shown(v.foreign[0]);
  if (v.foreign.size() > 1) which += " and " + std::to_string(v.foreign.size() - 1) + " more";
  tool_error(shown(v.dir) + " holds cards of other programs (" + which + "): nothing is exported" + v.use_sync +
             " to keep a directory that other programs write to in step");
  return true;
}

void leave(vdir_run &v, const card_file &c) {
  tool_error(shown(v.dir + "/" + c.name) + " was changed by another program (" + c.touched +
             "): it is neither rewritten nor removed" + v.use_sync + " to take such changes in");
  v.failed = true;
}

// Each record's card into the batch, unless it is there as it would be written.
void add_records(vdir_run &v) {
  std::map<std::string, long> places;  // records of each key (case ignored) so far
  for (const char *rec = book_first(); rec; rec = book_next(rec)) {
    std::string key = upper(std::string(rec, KEYLEN));
    std::string uid = record_uid(rec, places[key]++), uuid = own_uuid(uid);
    if (!v.current.insert(uuid).second) {
      tool_error(std::string("two records give the UID ") + uid + "; the second is not written");
      v.failed = true;
      continue;
    }
    auto c = v.cards.find(uuid);
    std::string name = c != v.cards.end() ? c->second.name : uuid + ".vcf", path = v.dir + "/" + name;
    std::string text = vcard_card(rec, uid);
    if (c != v.cards.end() && !c->second.touched.empty()) {
      leave(v, c->second);
    } else if (c == v.cards.end() && v.names.count(name)) {  // one that appears later: the batch's rename sees it
      tool_error(shown(path) + " is not a card this tool made; it is left alone and " + name_of(rec) +
                 " is not written");
      v.failed = true;
    } else if (c != v.cards.end() && c->second.bytes == text) {
      ++v.unchanged;
    } else {
      cardset_add(v.batch, name, text, c != v.cards.end());
      if (c != v.cards.end()) cardset_expect(v.batch, c->second.bytes);
    }
  }
}

}  // namespace

int vdir_export(const std::string &dir) {
  vdir_run v;
  v.dir = v.batch.dir = dir;
  v.use_sync = "; use 'rostra-tool sync " + shown(dir) + "'";
  bool made = false;  // by this run: still empty, it can take a whole new directory's place
  if (int code = check_dir(v, made)) return code;
  cardset_tidy(dir);
  cardset_tidy_beside(dir);
  if (!read_cards(v) || has_foreign(v)) return EXIT_DATA;
  add_records(v);
  for (const auto &c : v.cards) {
    if (v.current.count(c.first)) continue;
    if (!c.second.touched.empty()) leave(v, c.second);
    else cardset_remove(v.batch, c.second.name), cardset_expect(v.batch, c.second.bytes);
  }
  if (!(made && v.names.size() <= 2 ? cardset_commit_whole(v.batch) : cardset_commit(v.batch))) v.failed = true;
  long written = 0, removed = 0;
  for (const auto &w : v.batch.writes) written += w.done;
  for (const auto &r : v.batch.removes) removed += r.done;
  std::printf("%ld written, %ld unchanged, %ld removed in %s\n", written, v.unchanged, removed, shown(dir).c_str());
  return v.failed ? EXIT_DATA : 0;
}
