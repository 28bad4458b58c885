// The journal of the data file: what became of each record at each save. A record holds
// no identity of its own, so the store keeps one beside the file: every save of a data
// file that has a journal adds one entry saying, for each record of the file before the
// save, where it is after it (the same record changed, renamed or not, keeps its line of
// descent) or that it was deleted, and which records are new, old bytes to new, with a
// digest of the file before and after. The sync follows the entries from the point it last
// reached; a save whose entry could not be written leaves a gap that the digests show.
//
// The journal lives in the user's state directory, $XDG_STATE_HOME/rostra/journal/HASH
// (~/.local/state/rostra/... without it), HASH naming the data file by its full name. The
// first sync of a data file makes it; the programs and the tool only add to one that is
// there, so a book never synced has none. Its size is bounded: the sync trims the entries
// every sync state of the file has passed, and a journal grown past its bound loses its
// oldest entries (a sync behind them then matches without the journal). Writing it never
// stops, fails or delays a save: it is tried once, quietly.
#pragma once
#include <string>
#include <vector>

// The rostra folder of the user's state directory, with a slash at its end; "" without one.
std::string qstate_dir();
// The journal's path for the data file at data; "" when it has no place.
std::string qjournal_path(const char *data);
bool qjournal_exists(const char *data);  // the data file at data has a journal
unsigned long long qdigest(const char *bytes, std::size_t n, unsigned long long h = 1469598103934665603ull);

// The list in memory is what the data file holds: each record's origin is its place, and,
// for a file with a journal, the records are kept to compare the next save with.
void qjournal_mark();
// After a save of the list: the journal's entry for it, then qjournal_mark.
void qjournal_saved();

// One entry: the save numbered seq took a file of nbefore records (digest before) to one of
// nafter (digest after); kept: runs of records, len of them from place from on at place to
// on. A place before the save in no run was deleted; after it in no run is new.
struct jrun {
  long from, to, len;
};
struct jentry {
  long long seq = 0;
  unsigned long long before = 0, after = 0;
  long nbefore = 0, nafter = 0;
  std::vector<jrun> kept;
  std::string text;  // the entry's lines as written
};
struct journal {
  long long base = 0;                    // the seq of the last entry trimmed away
  std::vector<unsigned long long> seen;  // digests of the file's earlier contents, newest last
  std::vector<jentry> entries;
  bool whole = true;                     // every byte of the file read as entries
};
bool qjournal_read(const std::string &path, journal &j);  // false: no journal there
// A journal for the data file at data, made if there is none; false when it cannot be.
bool qjournal_begin(const char *data);
// The entries up to and with seq upto dropped (their digests kept as seen); in one rename.
bool qjournal_trim(const std::string &path, long long upto);
// digest noted as a content the data file had (a sync's point it has left), once.
void qjournal_seen(const std::string &path, unsigned long long digest);
// The seq of the last entry (base when none); -1 when there is no journal.
long long qjournal_last(const std::string &path);
