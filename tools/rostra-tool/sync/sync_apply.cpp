// The decisions of a run put into effect in memory: for each link of the state (and, with
// sync_pair.cpp, for each record and card no link stands for), what goes to the book, what
// to the cards, what is deleted (and kept first under the state's place), what is refused
// or a conflict. The cards are only queued here; sync.cpp writes them, the data file and
// the state.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cards/cards.h"
#include "core/core.h"
#include "sync/sync_run.h"
#include "vcard/vcard.h"

namespace sync_steps {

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

// The fields of which from the record bytes from into rec.
void take_fields(std::string &rec, const char *from, unsigned which) {
  for (int k = 0; k < NFIELDS; ++k)
    if (which & field_bit(k))
      std::memcpy(&rec[0] + rec_field[k].offset, from + rec_field[k].offset, std::size_t(rec_field[k].width));
}

// A card refused, its link (if any) kept as it was.
void refuse_kept(sync_run &R, sync_outcome &X, card_file &c, const std::string &reason, const sync_link *old) {
  refuse(R, X, c, reason);
  if (old) X.links.push_back(*old);
}

// The link of record r (rec) and card c (card) should the write of the card's new text
// fail: the record's fields that were to go (to_card) stay unsent, with their old values
// (old: the link before; a pair never linked is then not linked yet).
sync_link unsent(const card_file &c, const std::string &card, const std::string &rec, int r, const sync_link &old,
                 unsigned to_card) {
  sync_link fb;
  fb.file = c.name, fb.uid = c.scan.uid, fb.hash = c.hash, fb.card = card, fb.rec = rec, fb.pos = r;
  take_fields(fb.rec, old.rec.data(), to_card);
  return fb;
}

// A record and its card that both exist, with the decision d: the fields go across.
void apply_update(sync_run &R, sync_outcome &X, int r, card_file &c, const decision &d, const sync_link *old) {
  const card_read &cr = reading(c);
  // Read the same before; a reader that changes its rules may refuse it now.
  if (!cr.ok) return refuse_kept(R, X, c, cr.reason, old);
  std::string rec = R.recs[std::size_t(r)].bytes, card = rec_of(cr.rec);
  take_fields(rec, card.data(), d.to_book);
  if ((d.to_book & name_bits) && upper_key(rec) != upper_key(R.recs[std::size_t(r)].bytes) && key_taken(R, rec, r))
    return refuse_kept(R, X, c, "its name " + quoted(name_of(rec.data())) + " is another record's in the book", old);
  if (d.to_book) {
    set_record(R, X, std::size_t(r), rec), ++X.to_book;
    X.report.push_back("to the book: " + who(rec, c.name) + ": " + field_names(d.to_book));
    name_changes(X, cr, rec, c.name, d.to_book);
  }
  std::string text;
  if (d.to_card && (text = patch_card(c.bytes, cr, rec.data(), d.to_card)) != c.bytes) {
    ++X.to_cards;
    X.report.push_back("to the card: " + who(rec, c.name) + ": " + field_names(d.to_card));
    const sync_link fb = old ? unsent(c, card, rec, r, *old, d.to_card) : sync_link();
    write_card(R, X, c.name, text, true, c.scan.uid, r, old ? &fb : nullptr);
    return cardset_expect(X.set, c.bytes);
  }
  sync_link l;
  l.file = c.name, l.uid = c.scan.uid, l.hash = c.hash, l.rec = rec, l.card = card, l.pos = r;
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

// The card of a link agreed on last time, as a record's bytes: the state's while the file
// is unchanged (read only should a patch need it), else as read now. False when it cannot
// be read: it is refused, the link kept.
bool card_of_link(sync_run &R, sync_outcome &X, card_file *c, const sync_link &old, std::string &card) {
  if (c && c->hash == old.hash) {
    card = old.card;
  } else if (c) {
    const card_read &cr = reading(*c);
    if (!cr.ok) return refuse_kept(R, X, *c, cr.reason, &old), false;
    card = rec_of(cr.rec);
  }
  return true;
}

// What becomes of a link agreed on last time: its record r (-1: gone) and card c (null:
// gone), card as a record's bytes, against the two as last synced.
decision decide_agreed(sync_run &R, const sync_link &old, int r, card_file *c, const std::string &card) {
  const char *rp = r >= 0 ? R.recs[std::size_t(r)].bytes.data() : nullptr, *cp = c ? card.data() : nullptr;
  decision d = sync_decide(old.rec.data(), old.card.data(), rp, cp, R.o.side);
  if (d.what == verdict::conflict && c && c->hash != old.hash) {
    // The same value in the card's own form is no conflict (a run killed before its state).
    card_read as = read_card(patch_card(c->bytes, reading(*c), rp, d.conflicts), c->name);
    if (as.ok) d = sync_decide(old.rec.data(), old.card.data(), rp, cp, R.o.side, as.rec);
  }
  return d;
}

// The decision d on the link old, of record r and card c, put into effect.
void carry_out(sync_run &R, sync_outcome &X, const decision &d, const sync_link &old, int r, card_file *c,
               const std::string &card) {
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
  if (card_of_link(R, X, c, old, card)) carry_out(R, X, decide_agreed(R, old, r, c, card), old, r, c, card);
}

}  // namespace sync_steps

using namespace sync_steps;

void sync_decide_all(sync_run &R, sync_outcome &X) {
  X = sync_outcome();
  X.set.dir = R.o.dir;
  for (std::size_t l = 0; l < R.st.links.size(); ++l) decide_link(R, X, l);
  decide_new(R, X);
}
