// The decisions of a run put into effect in memory: for each link of the state, and for
// each record and card no link stands for, what goes to the book, what to the cards, what
// is deleted (and kept first under the state's place), what is refused or a conflict. The
// cards are only queued here; sync.cpp writes them, the data file and the state.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cards/cards.h"
#include "core/core.h"
#include "sync/sync_run.h"
#include "vcard/vcard.h"

namespace {

std::string rec_of(const char *p) { return std::string(p, std::size_t(RECLEN)); }

unsigned differ_fields(const std::string &a, const std::string &b) {
  unsigned d = 0;
  for (int k = 0; k < NFIELDS; ++k)
    if (a.compare(std::size_t(rec_field[k].offset), std::size_t(rec_field[k].width), b, std::size_t(rec_field[k].offset),
                  std::size_t(rec_field[k].width)) != 0)
      d |= field_bit(k);
  return d;
}

std::string who(const std::string &rec, const std::string &file) {
  return name_of(rec.data()) + (file.empty() ? "" : " (" + shown(file) + ")");
}

// The report's lines for the card's values that go into the book (fields) in another form
// than the card's: shortened, transliterated, left out, as the import names them.
void name_changes(sync_outcome &X, const card_read &cr, const std::string &rec, const std::string &file, unsigned fields) {
  for (const auto &c : cr.changes) {
    if (!(fields & (c.field == FLD_COMPANY ? name_bits : field_bit(c.field)))) continue;
    if (std::string line = change_line(c, who(rec, file)); !line.empty()) X.report.push_back(line);
  }
}

// A card refused by the last run and unchanged since is only counted; the rejects file
// holds every refused card, old and new.
void refuse(sync_run &R, sync_outcome &X, card_file &c, const std::string &reason) {
  const std::pair<std::string, unsigned long long> seen(c.name, c.hash);
  X.refused_now.push_back(seen);
  if (std::binary_search(R.st.refused.begin(), R.st.refused.end(), seen)) {
    ++X.still_refused;
  } else {
    ++X.refused;
    tool_error("refused: " + shown(c.name) + ": " + reason + "; the card is left as it is");
  }
  if (c.too_big) return;  // named only: the rejects file takes cards
  X.rejects += c.bytes;
  if (!c.bytes.empty() && c.bytes.back() != '\n') X.rejects += "\r\n";
}

// Another record of the book already has rec's key (apart from the record at self).
bool key_taken(sync_run &R, const std::string &rec, int self) {
  std::string k = upper_key(rec);
  auto f = R.keys.find(k);
  int n = f == R.keys.end() ? 0 : f->second;
  if (self >= 0 && !R.recs[std::size_t(self)].bytes.empty() && upper_key(R.recs[std::size_t(self)].bytes) == k) --n;
  return n > 0;
}

void set_record(sync_run &R, sync_outcome &X, std::size_t r, const std::string &rec) {
  if (!R.recs[r].bytes.empty()) --R.keys[upper_key(R.recs[r].bytes)];
  if (!rec.empty()) ++R.keys[upper_key(rec)];
  R.recs[r].bytes = rec;
  X.book_changed = true;
}

// A record and a card paired by name that do not agree yet: the pair is kept, so the next
// run meets them as one again (and --prefer settles them) rather than as two people.
void pending_pair(sync_run &R, sync_outcome &X, int r, const card_file &c) {
  sync_link l;
  l.file = c.name, l.uid = c.scan.uid, l.hash = c.hash, l.rec = R.recs[std::size_t(r)].bytes;
  l.card = rec_of(c.read.rec), l.pos = r, l.agreed = false;
  X.links.push_back(l);
}

void conflict(sync_outcome &X, const std::string &rec, const card_file &c, unsigned fields, const char *card_rec) {
  ++X.conflicts;
  for (int k = 0; k < NFIELDS; ++k)
    if (fields & field_bit(k))
      tool_error("conflict: " + who(rec, c.name) + ": " + rec_field[k].name + " is " + quoted(get_field(rec.data(), k)) +
                 " in the book and " + quoted(get_field(card_rec, k)) + " on the card; neither is changed "
                 "(--prefer book or --prefer cards settles it)");
}

// Writes card c's new text (or a new card file named name) and links it to rec.
void write_card(sync_run &R, sync_outcome &X, const std::string &name, const std::string &text, bool replace, const std::string &uid, int r,
                const sync_link *fallback) {
  const std::string &rec = R.recs[std::size_t(r)].bytes;
  card_read back = read_card(text, name);
  sync_link l;
  l.file = name, l.uid = uid, l.hash = card_hash(text), l.rec = rec, l.pos = r;
  l.card = back.ok ? rec_of(back.rec) : rec;
  X.links.push_back(l);
  cardset_add(X.set, name, text, replace);
  X.write_link.push_back(int(X.links.size()) - 1);
  X.write_fallback.push_back(fallback ? *fallback : sync_link());
  X.has_fallback.push_back(fallback != nullptr);
}

// A record and its card that both exist, with the decision d: the fields go across.
void apply_update(sync_run &R, sync_outcome &X, int r, card_file &c, const decision &d, const sync_link *old) {
  const card_read &cr = reading(c);
  if (!cr.ok) {  // read the same before; a reader that changes its rules may refuse it now
    refuse(R, X, c, cr.reason);
    if (old) X.links.push_back(*old);
    return;
  }
  std::string rec = R.recs[std::size_t(r)].bytes, card = rec_of(cr.rec);
  for (int k = 0; k < NFIELDS; ++k)
    if (d.to_book & field_bit(k))
      std::memcpy(&rec[0] + rec_field[k].offset, card.data() + rec_field[k].offset, std::size_t(rec_field[k].width));
  if ((d.to_book & name_bits) && upper_key(rec) != upper_key(R.recs[std::size_t(r)].bytes) && key_taken(R, rec, r)) {
    refuse(R, X, c, "its name " + quoted(name_of(rec.data())) + " is another record's in the book");
    if (old) X.links.push_back(*old);
    return;
  }
  if (d.to_book) {
    set_record(R, X, std::size_t(r), rec), ++X.to_book;
    X.report.push_back("to the book: " + who(rec, c.name) + ": " + field_names(d.to_book));
    name_changes(X, cr, rec, c.name, d.to_book);
  }
  std::string uid = c.scan.uid;
  if (d.to_card) {
    std::string text = patch_card(c.bytes, cr, rec.data(), d.to_card);
    if (text != c.bytes) {
      ++X.to_cards;
      X.report.push_back("to the card: " + who(rec, c.name) + ": " + field_names(d.to_card));
      // Should the write fail, the record's fields that were to go stay unsent: the link
      // keeps their old values (a pair never linked is then not linked yet).
      sync_link fb;
      fb.file = c.name, fb.uid = uid, fb.hash = c.hash, fb.card = card, fb.rec = rec, fb.pos = r;
      for (int k = 0; k < NFIELDS; ++k)
        if ((d.to_card & field_bit(k)) && old)
          std::memcpy(&fb.rec[0] + rec_field[k].offset, old->rec.data() + rec_field[k].offset,
                      std::size_t(rec_field[k].width));
      write_card(R, X, c.name, text, true, uid, r, old ? &fb : nullptr);
      return cardset_expect(X.set, c.bytes);
    }
  }
  sync_link l;
  l.file = c.name, l.uid = uid, l.hash = c.hash, l.rec = rec, l.card = card, l.pos = r;
  X.links.push_back(l);
}

// A record made from a card (new in the vdir, or made again); false when it cannot be.
bool add_record(sync_run &R, sync_outcome &X, card_file &c) {
  const card_read &cr = reading(c);
  if (!cr.ok) return refuse(R, X, c, cr.reason), false;
  std::string rec = rec_of(cr.rec);
  if (key_taken(R, rec, -1)) return refuse(R, X, c, quoted(name_of(rec.data())) + " is the name of another record in the book "
                                                "(a second person of one name is never paired with the first)"), false;
  R.recs.push_back({"", -1, true});
  set_record(R, X, R.recs.size() - 1, rec), ++X.new_records;
  X.report.push_back("new record: " + who(rec, c.name));
  name_changes(X, cr, rec, c.name, ~0u);
  sync_link l;
  l.file = c.name, l.uid = c.scan.uid, l.hash = c.hash, l.rec = rec, l.card = rec, l.pos = long(R.recs.size()) - 1;
  X.links.push_back(l);
  return true;
}

// A card made for a record: a new file, named after a fresh UID of ours unless given.
void add_card(sync_run &R, sync_outcome &X, int r, std::string uid, std::string name) {
  if (uid.empty()) uid = new_uid();
  if (name.empty() || R.card_named.count(name)) {
    name = own_uuid(uid) + ".vcf";
    while (R.card_named.count(name)) uid = new_uid(), name = own_uuid(uid) + ".vcf";
  }
  R.card_named[name] = -1;
  const std::string &rec = R.recs[std::size_t(r)].bytes;
  ++X.new_cards;
  X.report.push_back("new card: " + who(rec, name));
  write_card(R, X, name, vcard_card(rec.data(), uid), false, uid, r, nullptr);
}

// A link and the records that may be its person, held: kept as they are, and named.
void held(sync_outcome &X, const std::string &why) {
  ++X.held;
  tool_error("held: " + why);
}

// A pair that has not agreed yet, met again: decided as a record and a card meeting now;
// with a side gone, the other is left to be new.
void decide_pair(sync_run &R, sync_outcome &X, int r, card_file *c) {
  if (r < 0 || !c) {
    if (r >= 0) R.recs[std::size_t(r)].done = false;
    if (c) c->done = false, c->by_name = true;
    return;
  }
  const card_read &cr = reading(*c);
  if (!cr.ok) return refuse(R, X, *c, cr.reason);
  const char *rec = R.recs[std::size_t(r)].bytes.data();
  decision d = sync_decide(nullptr, nullptr, rec, cr.rec, R.o.side);
  if (d.what == verdict::conflict) {
    card_read as = read_card(patch_card(c->bytes, cr, rec, d.conflicts), c->name);
    if (as.ok) d = sync_decide(nullptr, nullptr, rec, cr.rec, R.o.side, as.rec);
  }
  if (d.what != verdict::conflict) return apply_update(R, X, r, *c, d, nullptr);
  conflict(X, R.recs[std::size_t(r)].bytes, *c, d.conflicts, cr.rec);
  pending_pair(R, X, r, *c);
}

// A held card of a link: named every run, and what waits for it (an edit in the book, a
// deletion there, an edit of the file) counted as held: the run does not claim agreement.
void hold_card(sync_run &R, sync_outcome &X, const card_file &c, const sync_link &old, int r) {
  std::string waits;
  if (r < 0) waits = "the record was deleted in the book";
  else if (unsigned f = differ_fields(old.rec, R.recs[std::size_t(r)].bytes))
    waits = "the book's edit of " + field_names(f) + " waits";
  else if (c.hash != old.hash) waits = "the card's edit waits";
  if (waits.empty()) {
    tool_error(shown(c.name) + ": " + c.held_why + "; it is never rewritten or removed");
    return;
  }
  ++X.held;
  tool_error("held: " + who(old.rec, c.name) + ": " + c.held_why + ", so it is never rewritten or removed, and " + waits +
             " (one card a file, each UID in one file, then sync again)");
}

// A card deleted on the phone while its record changed in the book: made again as it was
// last synced with the record's fields patched in (its other lines kept), else a new card
// of the record under its old name and UID.
void remake_card(sync_run &R, sync_outcome &X, int r, const sync_link &old) {
  const std::string bytes = last_synced(R.st, old.hash), &rec = R.recs[std::size_t(r)].bytes;
  card_read was = bytes.empty() ? card_read() : read_card(bytes, old.file);
  if (!was.ok || R.card_named.count(old.file)) return add_card(R, X, r, old.uid, old.file);
  unsigned fields = differ_fields(rec_of(was.rec), rec);
  std::string text = patch_card(bytes, was, rec.data(), fields);
  R.card_named[old.file] = -1;
  ++X.new_cards;
  X.report.push_back("card made again: " + who(rec, old.file) + ", as last synced" +
                     (fields ? " with the book's " + field_names(fields) : std::string()));
  write_card(R, X, old.file, text, false, scan_card(text).uid, r, nullptr);
}

// The card of a record deleted goes too, kept under the state's place first.
void delete_card(sync_run &R, sync_outcome &X, const card_file &c, const sync_link &old) {
  std::string kept = keep_deleted_card(R.st, c.name, c.bytes);
  if (kept.empty()) {
    tool_error(shown(c.name) + ": could not be kept (" + std::strerror(errno) + "); it is not deleted");
    X.failed = true;
    return X.links.push_back(old);
  }
  cardset_remove(X.set, c.name);
  cardset_expect(X.set, c.bytes);
  ++X.deleted_cards;
  X.report.push_back("deleted card: " + who(old.rec, c.name) + ", kept in " + shown(kept));
}

// The record of a card deleted goes too, kept under the state's place first.
void delete_record(sync_run &R, sync_outcome &X, int r, const sync_link &old) {
  const std::string &rec = R.recs[std::size_t(r)].bytes;
  std::string kept = keep_deleted_record(R.st, rec.data());
  if (kept.empty()) {
    tool_error(name_of(rec.data()) + ": could not be kept (" + std::strerror(errno) + "); it is not deleted");
    X.failed = true;
    return X.links.push_back(old);
  }
  ++X.deleted_records;
  X.report.push_back("deleted record: " + who(rec, old.file) + ", kept in " + shown(kept));
  set_record(R, X, std::size_t(r), "");
}

void decide_link(sync_run &R, sync_outcome &X, std::size_t l) {
  sync_link old = R.st.links[l];
  int r = R.link_rec[l], ci = R.link_card[l];
  old.pos = r >= 0 ? r : R.link_held[l].empty() ? -1 : -2;  // its record's index in this run
  card_file *c = ci >= 0 ? &R.cards[std::size_t(ci)] : nullptr;
  if (r >= 0) R.recs[std::size_t(r)].done = true;
  if (c) c->done = true;
  if (!R.link_held[l].empty()) return held(X, R.link_held[l]), X.links.push_back(old);
  if (c && c->held) return hold_card(R, X, *c, old, r), X.links.push_back(old);
  if (!old.agreed) return decide_pair(R, X, r, c);
  std::string card;
  if (c && c->hash == old.hash) {
    card = old.card;  // unchanged: read only should a patch need it
  } else if (c) {
    const card_read &cr = reading(*c);
    if (!cr.ok) return refuse(R, X, *c, cr.reason), X.links.push_back(old);
    card = rec_of(cr.rec);
  }
  const char *rp = r >= 0 ? R.recs[std::size_t(r)].bytes.data() : nullptr, *cp = c ? card.data() : nullptr;
  decision d = sync_decide(old.rec.data(), old.card.data(), rp, cp, R.o.side);
  if (d.what == verdict::conflict && c && c->hash != old.hash) {
    // The same value in the card's own form is no conflict (a run killed before its state).
    card_read as = read_card(patch_card(c->bytes, reading(*c), rp, d.conflicts), c->name);
    if (as.ok) d = sync_decide(old.rec.data(), old.card.data(), rp, cp, R.o.side, as.rec);
  }
  switch (d.what) {
    case verdict::keep:
    case verdict::update:
      if (c && c->hash == old.hash && !d.to_book && !d.to_card) {
        sync_link same = old;
        same.file = c->name, same.rec = R.recs[std::size_t(r)].bytes;
        return X.links.push_back(same);
      }
      return apply_update(R, X, r, *c, d, &old);
    case verdict::conflict:
      conflict(X, R.recs[std::size_t(r)].bytes, *c, d.conflicts, card.data());
      return X.links.push_back(old);
    case verdict::delete_card: return delete_card(R, X, *c, old);
    case verdict::delete_record: return delete_record(R, X, r, old);
    case verdict::remake_card: return remake_card(R, X, r, old);
    case verdict::remake_record: add_record(R, X, *c); return;
    default: return;  // both gone: the link goes
  }
}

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

// Records and cards that no link stands for: paired by the UID an export gave the record,
// or where a record and a card agree in every field; in a first sync also where one record
// and one card have a name (two people of one name met then are held). Then a card is made
// for each record left, a record for each card left (refused where the book has the name:
// a second person of that name is never paired with the first).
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

}  // namespace

void sync_decide_all(sync_run &R, sync_outcome &X) {
  X = sync_outcome();
  X.set.dir = R.o.dir;
  for (std::size_t l = 0; l < R.st.links.size(); ++l) decide_link(R, X, l);
  decide_new(R, X);
}
