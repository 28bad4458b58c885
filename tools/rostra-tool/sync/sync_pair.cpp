// The sync's records and cards that no link of the state stands for, paired: by the UID an
// export gave the record, or where a record and a card agree in every field; in a first
// sync also where one record and one card have a name (two people of one name met then are
// held). Then a card is made for each record left, a record for each card left (refused
// where the book has the name: a second person of that name is never paired with the
// first). What each pair comes to is put into effect by sync_apply.cpp's steps.
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_map>

#include "core/core.h"
#include "sync/sync_run.h"
#include "vcard/vcard.h"

namespace sync_steps {

namespace {

// A record and a card left over that hold the same fields but for the names (and the
// change date), where only one record and one card do, in a first sync: one person renamed
// on one side before it. The names are then a conflict, not a second person (once; from
// then on the state knows the two sides, and a record and a card new on each are two).
void pair_by_fields(sync_run &R, sync_outcome &X, std::multimap<std::string, std::size_t> &free_cards) {
  auto others = [](const char *rec) {
    return std::string(rec + rec_field[FLD_CATEG].offset, std::size_t(rec_field[FLD_UDATE].offset - rec_field[FLD_CATEG].offset));
  };
  std::string blank(RECLEN, ' ');
  std::memcpy(&blank[0] + rec_field[FLD_PHONE].offset, phone_template, std::size_t(rec_field[FLD_PHONE].width));
  std::map<std::string, std::vector<std::size_t>> recs;
  std::map<std::string, std::vector<std::multimap<std::string, std::size_t>::iterator>> cards;
  for (std::size_t r = 0; r < R.recs.size(); ++r)
    if (!R.recs[r].done && !R.recs[r].bytes.empty()) recs[others(R.recs[r].bytes.data())].push_back(r);
  for (auto it = free_cards.begin(); it != free_cards.end(); ++it) cards[others(R.cards[it->second].read.rec)].push_back(it);
  for (const auto &rv : recs) {
    auto cv = cards.find(rv.first);
    if (rv.second.size() != 1 || cv == cards.end() || cv->second.size() != 1 || rv.first == others(blank.data())) continue;
    std::size_t r = rv.second[0];
    card_file &c = R.cards[cv->second[0]->second];
    free_cards.erase(cv->second[0]);
    R.recs[r].done = c.done = true;
    decision d = sync_decide(nullptr, nullptr, R.recs[r].bytes.data(), c.read.rec, R.o.side);
    if (d.what == verdict::conflict) conflict(X, R.recs[r].bytes, c, d.conflicts, c.read.rec), pending_pair(R, X, int(r), c);
    else apply_update(R, X, int(r), c, d, nullptr);
  }
}

// The fields that tell a person, all but the change date.
std::string person(const char *rec) { return std::string(rec, std::size_t(rec_field[FLD_UDATE].offset)); }

// A record and a card left over that hold the same fields (a run killed before its state
// made one of them, or one person typed alike on both sides) are one, where only one
// record and one card do.
std::map<std::string, int> alike_records(sync_run &R) {
  std::map<std::string, int> n;
  for (const auto &b : R.recs)
    if (!b.done && !b.held && !b.bytes.empty()) ++n[person(b.bytes.data())];
  return n;
}

// In a first sync, the records and cards of one name where either side has more than one
// and nothing tells which is whose: none is linked or made.
void hold_names(sync_run &R, sync_outcome &X, std::multimap<std::string, std::size_t> &free_cards, const std::string &key,
                const std::vector<std::size_t> &recs) {
  std::string who;
  for (std::size_t r : recs) R.recs[r].done = true, who += (who.empty() ? "" : ", ") + name_of(R.recs[r].bytes.data());
  auto range = free_cards.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    card_file &c = R.cards[it->second];
    c.done = true, who += ", " + shown(c.name);
    sync_link l;  // kept, so that the next run meets the name as a first sync did
    l.file = c.name, l.uid = c.scan.uid, l.hash = c.hash, l.rec = l.card = rec_of(c.read.rec), l.pos = -2, l.agreed = false;
    X.links.push_back(l);
  }
  free_cards.erase(range.first, range.second);
  held(X, "the records and cards " + who + " are of one name and none agrees with another; none is linked or "
       "made until it is sure which is whose: make each card agree with its record (or delete the ones that are "
       "not one), then sync again");
}

// The cards and records not linked yet, as decide_new pairs them: the free cards by key,
// those of them with a UUID of ours, and how many cards and records each person has.
using free_list = std::multimap<std::string, std::size_t>;
struct unlinked {
  free_list free_cards;
  std::map<std::string, int> card_alike, rec_alike;
  std::unordered_map<std::string, free_list::iterator> by_uuid;
};

// The cards not linked, each refused (held or unreadable) or free to pair.
void gather_free(sync_run &R, sync_outcome &X, unlinked &u) {
  for (std::size_t i = 0; i < R.cards.size(); ++i) {
    card_file &c = R.cards[i];
    if (c.done) continue;
    if (c.held) {
      refuse(R, X, c, c.held_why);
      c.done = true;
      continue;
    }
    if (!reading(c).ok) {
      refuse(R, X, c, c.read.reason);
      c.done = true;
      continue;
    }
    u.free_cards.emplace(upper_key(rec_of(c.read.rec)), i);
    ++u.card_alike[person(c.read.rec)];
  }
  for (auto &b : R.recs)
    if (b.held) b.done = true;  // named with its link
  u.rec_alike = alike_records(R);
  for (auto it = u.free_cards.begin(); it != u.free_cards.end(); ++it) {
    std::string id = own_uuid(R.cards[it->second].scan.uid);
    if (!id.empty()) u.by_uuid.emplace(id, it);
  }
}

// Record r and the free card pick linked, and decided as two never linked.
void settle(sync_run &R, sync_outcome &X, unlinked &u, std::size_t r, free_list::iterator pick) {
  book_rec &b = R.recs[r];
  card_file &c = R.cards[pick->second];
  u.by_uuid.erase(own_uuid(c.scan.uid));
  u.free_cards.erase(pick);
  b.done = c.done = true;
  decision d = sync_decide(nullptr, nullptr, b.bytes.data(), c.read.rec, R.o.side);
  if (d.what == verdict::conflict) {
    card_read as = read_card(patch_card(c.bytes, c.read, b.bytes.data(), d.conflicts), c.name);
    if (as.ok) d = sync_decide(nullptr, nullptr, b.bytes.data(), c.read.rec, R.o.side, as.rec);
  }
  if (d.what == verdict::conflict) conflict(X, b.bytes, c, d.conflicts, c.read.rec), pending_pair(R, X, int(r), c);
  else apply_update(R, X, int(r), c, d, nullptr);
}

// Each record with the card of the UID it gives, else with the one card of its person
// where the person has one record and one card.
void pair_by_uid(sync_run &R, sync_outcome &X, unlinked &u) {
  std::map<std::string, long> places;
  for (std::size_t r = 0; r < R.recs.size(); ++r) {
    book_rec &b = R.recs[r];
    if (b.bytes.empty()) continue;
    long place = places[upper_key(b.bytes)]++;
    if (b.done) continue;
    auto range = u.free_cards.equal_range(upper_key(b.bytes));
    auto pick = u.free_cards.end();
    auto id = u.by_uuid.find(own_uuid(record_uid(b.bytes.data(), place)));
    if (id != u.by_uuid.end()) pick = id->second, u.by_uuid.erase(id);
    std::string p = person(b.bytes.data());
    for (auto it = range.first; it != range.second && pick == u.free_cards.end(); ++it)
      if (person(R.cards[it->second].read.rec) == p && u.rec_alike[p] == 1 && u.card_alike[p] == 1) pick = it;
    if (pick != u.free_cards.end()) settle(R, X, u, r, pick);
  }
}

// By the name, where one record and one card have it, in a first sync (or for a name
// held by one).
void pair_by_name(sync_run &R, sync_outcome &X, unlinked &u) {
  std::map<std::string, std::vector<std::size_t>> by_key;
  for (std::size_t r = 0; r < R.recs.size(); ++r)
    if (!R.recs[r].done && !R.recs[r].bytes.empty()) by_key[upper_key(R.recs[r].bytes)].push_back(r);
  for (const auto &k : by_key) {
    auto range = u.free_cards.equal_range(k.first);
    bool by_name = R.first;
    for (auto it = range.first; it != range.second; ++it) by_name = by_name || R.cards[it->second].by_name;
    if (by_name && range.first != range.second) {
      if (k.second.size() == 1 && std::next(range.first) == range.second) settle(R, X, u, k.second[0], range.first);
      else hold_names(R, X, u.free_cards, k.first, k.second);
    }
  }
}

}  // namespace

void decide_new(sync_run &R, sync_outcome &X) {
  unlinked u;
  gather_free(R, X, u);
  pair_by_uid(R, X, u);
  pair_by_name(R, X, u);
  if (R.first) pair_by_fields(R, X, u.free_cards);
  for (std::size_t r = 0, n = R.recs.size(); r < n; ++r)
    if (!R.recs[r].done && !R.recs[r].bytes.empty()) R.recs[r].done = true, add_card(R, X, int(r), "", "");
  for (auto &fc : u.free_cards) add_record(R, X, R.cards[fc.second]);
}

}  // namespace sync_steps
