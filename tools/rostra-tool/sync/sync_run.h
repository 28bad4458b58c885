// One sync run's working state and what its decisions come to: two values of run_sync's,
// passed by reference to the run's steps (sync.cpp), the matching of records and cards to
// the state's links (sync_match.cpp) and the decisions on them (sync_apply.cpp, and
// sync_pair.cpp for those no link stands for).
#pragma once
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "cards/cards.h"
#include "sync/sync_p.h"

struct book_rec {
  std::string bytes;  // 120; "" once deleted
  int link = -1;      // the state's link it matched; -1 none
  bool done = false;  // settled in this run (linked anew or made)
  bool held = false;  // may be a held link's record: neither linked, nor made a card, nor deleted
};
struct card_file {
  std::string name, bytes;
  unsigned long long hash = 0;
  card_scan scan;
  bool held = false;  // never rewritten or removed: more than one card, or a UID of ours twice
  std::string held_why;  // why, for the messages: "it holds 2 cards", ...
  bool too_big = false;  // larger than a card can be: never read (bytes empty, hash of its size and time)
  int link = -1;
  bool read_done = false, done = false;
  bool by_name = false;  // held by its name at the first sync: paired by name again once sure
  card_read read;
};

struct sync_run {
  sync_opts o;
  sync_state st;
  bool first = false;
  std::vector<book_rec> recs;
  std::size_t loaded = 0;  // the records read from the data file: recs[0 .. loaded)
  std::vector<card_file> cards;
  std::map<std::string, int> card_named;   // file name: index in cards
  std::vector<int> link_rec, link_card;    // for each of the state's links: its record and card, -1 none
  std::vector<long> link_pos;               // for each link: its record's place now by the journal, -1 gone
  std::vector<std::string> link_held;       // for each link: why it is held ("" not held)
  bool followed = false;                    // the journal told what became of every record
  std::string journal;                      // the journal's path ("" none)
  unsigned long long digest = 0;            // the book's records as read
  std::unordered_map<std::string, int> keys;  // the book's keys: how many records have each
  int rejects_fd = -1;                      // the rejects file's temporary, while it is open
  std::string rejects_temp;                 // and its name
};

// What the decisions come to: the state after the run, the cards to write, the report.
struct sync_outcome {
  std::vector<sync_link> links;
  std::vector<std::string> report;  // lines for standard output
  std::string rejects;              // the refused cards as they were
  long to_cards = 0, to_book = 0, new_cards = 0, new_records = 0, deleted_cards = 0, deleted_records = 0;
  long conflicts = 0, refused = 0;
  // Waiting for the user, each one named: a card refused before and unchanged since (no
  // news, counted in one line), and a record or card held (a held card with an edit that
  // cannot reach it, a match that is not sure); what is held needs the user.
  long still_refused = 0, held = 0;
  std::vector<std::pair<std::string, unsigned long long>> refused_now;  // the next state's
  bool book_changed = false, failed = false;
  cardset set;
  // For each card in set.writes: the link it makes (an index in links), and what that link
  // is instead should the write not happen (has_fallback false: no link then).
  std::vector<int> write_link;
  std::vector<sync_link> write_fallback;
  std::vector<bool> has_fallback;
};
void sync_decide_all(sync_run &R, sync_outcome &X);

// The steps of the decisions (sync_apply.cpp) that the pairing of the records and cards no
// link stands for (sync_pair.cpp) takes too.
namespace sync_steps {
std::string rec_of(const char *p);  // a record's 120 bytes
// A card refused (named in the report, its bytes to the rejects) with the reason.
void refuse(sync_run &R, sync_outcome &X, card_file &c, const std::string &reason);
// A conflict in fields of record rec and card c (card_rec: the card's record), named.
void conflict(sync_outcome &X, const std::string &rec, const card_file &c, unsigned fields, const char *card_rec);
void pending_pair(sync_run &R, sync_outcome &X, int r, const card_file &c);  // linked, not agreed yet
// Record r and its card c, with the decision d: the fields go across (old: their link, if any).
void apply_update(sync_run &R, sync_outcome &X, int r, card_file &c, const decision &d, const sync_link *old);
bool add_record(sync_run &R, sync_outcome &X, card_file &c);  // a record made from c; false: refused
void add_card(sync_run &R, sync_outcome &X, int r, std::string uid, std::string name);  // a card for r
void held(sync_outcome &X, const std::string &why);  // a link and its records held, named
// The records and cards no link stands for, paired, and each one left made on the other side.
void decide_new(sync_run &R, sync_outcome &X);
}  // namespace sync_steps
int sync_status(sync_outcome &X);  // 0 done, 2 done but something needs the user, 1 failed (sync.cpp)

std::string upper_key(const std::string &rec);  // the list's key, a to z as A to Z
const card_read &reading(card_file &c);      // the card read once, when first needed
// How the book now fits the state: as last synced, told by the journal since, an earlier
// content than at the last sync (a copy put back: a first sync), or changed where the
// journal does not tell (records matched by their fields). Sets link_pos when it tells.
enum class book_fit { same, followed, earlier, unknown };
book_fit follow_journal(sync_run &R);
void match_links(sync_run &R);  // state links to cards (file name, UID) and records
