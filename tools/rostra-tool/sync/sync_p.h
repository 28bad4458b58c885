// What the sync's files share (sync/): the fields as bits, the decision for
// one record and its card (sync_decide.cpp), a card's file read and patched
// (sync_card.cpp, sync_patch.cpp), the state of a pair of data file and directory
// (sync_state.cpp) and the run (sync.cpp).
#pragma once
#include <string>
#include <vector>

#include "core/core.h"
#include "layout.h"
#include "sync/sync.h"

// The fields of a record as bits: bit k is field k (FLD_LNAME ... FLD_UDATE).
constexpr unsigned field_bit(int k) { return 1u << k; }
constexpr unsigned name_bits = (1u << FLD_LNAME) | (1u << FLD_FNAME);
std::string field_names(unsigned fields);  // "phone, addr1"

// What becomes of one record and its card.
enum class verdict {
  keep,           // nothing to do (or only the state learns that both sides agree)
  update,         // to_card fields go to the card, to_book fields to the record
  conflict,       // both changed the conflicts fields differently; nothing is changed
  new_card,       // a record never linked: a card is made for it
  new_record,     // a card never linked: a record is made from it
  delete_card,    // the record is gone and the card unchanged: the card goes too
  delete_record,  // the card is gone and the record unchanged: the record goes too
  remake_card,    // the card is gone but the record changed: the card is made again
  remake_record,  // the record is gone but the card changed: the record is made again
  drop,           // both are gone: the link goes
};
struct decision {
  verdict what = verdict::keep;
  unsigned to_card = 0, to_book = 0, conflicts = 0;
};

// The three-way decision, field by field. base_rec: the record as last synced, base_card:
// the card's record as last synced (both null when the two were never linked); rec, card:
// now (null when gone). rec_as_card: the record's values as the card would give them back
// once patched in (null: the record itself), so a value the card stores in another form
// (a phone number rewritten by the phone rule) is the same value, not a conflict. The change
// date is never a conflict: the later one wins.
decision sync_decide(const char *base_rec, const char *base_card, const char *rec, const char *card, prefer p,
                     const char *rec_as_card = nullptr);

// A card file's text in content lines, each with its continuation lines, in order; every
// byte of the file is in exactly one of them. depth: 1 inside the file's card, 2 and more
// in a card nested in it, 0 outside. name: upper case, without its group ("" for a line
// without a colon); params: from the first ";" after the name to the colon; value: unfolded,
// its escapes as they were.
struct card_line {
  std::size_t begin = 0, end = 0;
  int depth = 0;
  std::string group, name, params, value;
};
std::vector<card_line> card_lines(const std::string &bytes);

// A card file's bytes as the sync needs them: how many cards it holds and the first one's UID.
struct card_scan {
  int cards = 0;
  std::string uid;
};
card_scan scan_card(const std::string &bytes);

// A card file's one card read by the import's rules into a record, and which of its TELs
// and ADRs (counted among the properties of that name, from 0) the record took.
struct card_read {
  bool ok = false;
  std::string reason;  // why the card cannot be stored
  char rec[RECLEN];
  int tel = -1, adr = -1;
  std::vector<field_change> changes;  // the values the record holds in another form
};
card_read read_card(const std::string &bytes, const std::string &name);

// The card with fields of rec put in its mapped properties (N, FN where derived from N,
// X-ROSTRA-NAME, the chosen TEL and ADR, the first fitting CATEGORIES value, REV); every
// other line byte for byte, in its place.
std::string patch_card(const std::string &bytes, const card_read &r, const char *rec, unsigned fields);
// A new card of ours for a record: a fresh UID of the tool's, random, kept by the state.
std::string new_uid();

// One linked record and card, as last synced.
struct sync_link {
  std::string file, uid;
  unsigned long long hash = 0;  // the card file's bytes
  std::string rec, card;        // 120 bytes each: the record, and the card's record
  long pos = -1;  // the record's place in the data file as synced; -1 none, -2 held (not known)
  bool agreed = true;  // false: a record and a card paired by name that have not agreed yet
};
// The state of one pair of data file and directory, in its own folder under the user's
// state directory: the links, and what was deleted, kept there for the user.
struct sync_state {
  std::string place;  // the folder, with a slash at its end
  std::string key;    // the pair: the data file's and the directory's full names
  unsigned long long data_digest = 0;  // the data file's records after the last sync
  long long journal_seq = -1;          // the journal's last entry then (-1: no journal)
  long records = 0;                    // the data file's records then
  std::vector<sync_link> links;
  // The card files refused by the last run, by name and the hash of their bytes: one
  // refused again unchanged is no news, only counted.
  std::vector<std::pair<std::string, unsigned long long>> refused;
};
unsigned long long card_hash(const std::string &bytes);
// The state's place for the pair; false (with the message given) when there is none.
bool state_place(const std::string &data, const std::string &dir, sync_state &s);
// The state as last written; false when there is none, or it fails its checksum, names one
// card file or one record twice, or does not fit the pair (the reason in why): the run is
// then a first sync.
bool state_load(sync_state &s, std::string &why);
bool state_save(const sync_state &s);  // atomically: the old state or the new one
// The least journal entry that every sync state of the pair's data file has reached (the
// journal may drop the entries up to it); -1 when there is none.
long long journal_reached(const sync_state &s);
// A deleted card's bytes or record kept under the state's place; the path, "" on failure.
std::string keep_deleted_card(const sync_state &s, const std::string &file, const std::string &bytes);
std::string keep_deleted_record(const sync_state &s, const char *rec);
// The linked cards' bytes as last synced, kept under the state's place by their hash (the
// ones no card stands for any more go); bytes null where the run does not have them.
struct synced_card {
  std::string file;
  unsigned long long hash;
  const std::string *bytes;
};
void keep_synced(const sync_state &s, const std::string &vdir, const std::vector<synced_card> &cards);
std::string last_synced(const sync_state &s, unsigned long long hash);  // "" when not kept
