// Which record and which card each link of the state stands for now. A card by its file
// name, else (vdirsyncer may rename a file) by its UID. A record by the data file's journal
// where it tells what became of every record since the last sync (a rename and edits are
// one record, two of one name stay apart, a record gone was deleted). Where it does not,
// never by a guess: a record is linked only where the match is unique and strong, each
// link against each record over all the fields as last synced, the best on both sides and
// no other as good; a link that a record may be but not surely is held with its records,
// and a link no record could be is a record deleted.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/core.h"
#include "store_journal.h"
#include "sync/sync_run.h"

std::string upper_key(const std::string &rec) { return upper(rec.substr(0, std::size_t(KEYLEN))); }

const card_read &reading(card_file &c) {
  if (!c.read_done) c.read = read_card(c.bytes, c.name), c.read_done = true;
  return c.read;
}

namespace {

void match_cards(sync_run &R) {
  std::unordered_map<std::string, int> by_uid;
  for (std::size_t i = 0; i < R.cards.size(); ++i)
    if (!R.cards[i].scan.uid.empty()) by_uid.emplace(R.cards[i].scan.uid, int(i));
  const auto &links = R.st.links;
  for (std::size_t l = 0; l < links.size(); ++l) {
    auto named = R.card_named.find(links[l].file);
    int c = named == R.card_named.end() ? -1 : named->second;
    if (c >= 0 && R.cards[std::size_t(c)].link < 0) R.link_card[l] = c, R.cards[std::size_t(c)].link = int(l);
  }
  for (std::size_t l = 0; l < links.size(); ++l) {
    if (R.link_card[l] >= 0 || links[l].uid.empty()) continue;
    auto u = by_uid.find(links[l].uid);
    if (u == by_uid.end() || R.cards[std::size_t(u->second)].link >= 0) continue;
    R.link_card[l] = u->second, R.cards[std::size_t(u->second)].link = int(l);
  }
}

void pair(sync_run &R, std::size_t r, std::size_t l) { R.recs[r].link = int(l), R.link_rec[l] = int(r); }

// Each link's record through one journal entry: its place after the save, -1 deleted.
void through(const jentry &e, std::vector<long> &pos) {
  std::vector<long> to(std::size_t(e.nbefore), -1);
  for (const jrun &r : e.kept)
    for (long i = 0; i < r.len; ++i) to[std::size_t(r.from + i)] = r.to + i;
  for (long &p : pos)
    if (p >= 0) p = p < e.nbefore ? to[std::size_t(p)] : -1;
}

void match_by_journal(sync_run &R) {
  for (std::size_t l = 0; l < R.st.links.size(); ++l) {
    long p = R.link_pos[l];
    if (p >= 0 && std::size_t(p) < R.recs.size() && R.recs[std::size_t(p)].link < 0) pair(R, std::size_t(p), l);
  }
}

// --- Without the journal: the fields.

bool blank(const char *rec, int k) {
  const char *f = rec + rec_field[k].offset;
  int w = rec_field[k].width;
  if (k == FLD_PHONE && std::memcmp(f, phone_template, std::size_t(w)) == 0) return true;
  for (int i = 0; i < w; ++i)
    if (f[i] != ' ' && f[i] != 0) return false;
  return true;
}

bool same(const char *a, const char *b, int k) {
  return std::memcmp(a + rec_field[k].offset, b + rec_field[k].offset, std::size_t(rec_field[k].width)) == 0;
}

// How surely record r is the person of link l: 0 not at all, 1 may be (held), 2 surely
// the same (a strong match), 3 agrees with the card now as well; and the fields alike.
struct likeness {
  int rank = 0, alike = 0;
  bool operator<(const likeness &o) const { return rank != o.rank ? rank < o.rank : alike < o.alike; }
  bool operator==(const likeness &o) const { return rank == o.rank && alike == o.alike; }
};

likeness like(sync_run &R, const std::string &rec, std::size_t l, const char *card) {
  const char *a = rec.data(), *b = R.st.links[l].rec.data();
  likeness m;
  int kept = 0, changed = 0, filled = 0, others = 0;
  for (int k = 0; k < FLD_UDATE; ++k) {
    bool b_blank = blank(b, k), s = same(a, b, k);
    if (s && !b_blank) ++m.alike;
    if (k < FLD_CATEG) continue;
    if (!b_blank) ++others, (s ? ++kept : ++changed);
    else if (!s) ++filled;
  }
  bool same_key = upper_key(rec) == upper_key(R.st.links[l].rec);
  bool agrees = card != nullptr;
  for (int k = 0; k < FLD_UDATE && agrees; ++k) agrees = same(a, card, k);
  if (agrees) m.rank = 3;
  else if (same_key && (others == 0 || 2 * changed <= others)) m.rank = 2;
  else if (!same_key && changed == 0 && filled == 0 && kept >= 2) m.rank = 2;  // renamed, nothing else changed
  else if (same_key || m.alike >= 2) m.rank = 1;
  return m;
}

// The card's record now, where the card is there and can be read.
const char *card_now(sync_run &R, std::size_t l) {
  int c = R.link_card[l];
  if (c < 0) return nullptr;
  card_file &f = R.cards[std::size_t(c)];
  if (f.hash == R.st.links[l].hash) return R.st.links[l].card.data();
  const card_read &cr = reading(f);
  return cr.ok ? cr.rec : nullptr;
}

std::string said(const std::string &rec) {
  std::string s = name_of(rec.data());
  std::string phone = rec.substr(std::size_t(rec_field[FLD_PHONE].offset), std::size_t(rec_field[FLD_PHONE].width));
  if (!blank(rec.data(), FLD_PHONE)) s += " " + phone.substr(0, phone.find_last_not_of(' ') + 1);
  return s;
}

void hold(sync_run &R, std::size_t l, const std::vector<std::size_t> &recs) {
  const sync_link &k = R.st.links[l];
  std::string who;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    R.recs[recs[i]].held = true;
    who += (i ? i + 1 == recs.size() ? " or " : ", " : "") + said(R.recs[recs[i]].bytes);
  }
  std::string settle = R.link_card[l] >= 0
                           ? "If one is that person, make it and the card agree; if none is, delete the card"
                           : "The card was deleted in the vdir: if one is that person, delete it in the book too";
  R.link_held[l] = shown(k.file) + " (last synced as " + said(k.rec) + ") may be " +
                   (recs.size() > 1 ? "any of the records " : "the record ") + who +
                   " in the book, but not surely; neither side is changed. " + settle + "; then sync again";
}

// Candidates by the name, the phone and the first address line: a record that shares none
// of them with a link has at most one field alike and cannot be its person.
std::vector<std::vector<std::size_t>> candidates(sync_run &R, const std::vector<std::size_t> &links,
                                                 const std::vector<std::size_t> &recs) {
  auto keys = [](const std::string &rec) {
    std::vector<std::string> v{"k" + upper_key(rec)};
    for (int k : {FLD_PHONE, FLD_ADDR1})
      if (!blank(rec.data(), k))
        v.push_back(char('0' + k) + rec.substr(std::size_t(rec_field[k].offset), std::size_t(rec_field[k].width)));
    return v;
  };
  std::unordered_map<std::string, std::vector<std::size_t>> by;
  for (std::size_t i = 0; i < recs.size(); ++i)
    for (const auto &k : keys(R.recs[recs[i]].bytes)) by[k].push_back(i);
  std::vector<std::vector<std::size_t>> out(links.size());
  for (std::size_t j = 0; j < links.size(); ++j) {
    for (const auto &k : keys(R.st.links[links[j]].rec)) {
      auto f = by.find(k);
      if (f != by.end()) out[j].insert(out[j].end(), f->second.begin(), f->second.end());
    }
    std::sort(out[j].begin(), out[j].end());
    out[j].erase(std::unique(out[j].begin(), out[j].end()), out[j].end());
  }
  return out;
}

// The links and the records matched by the fields: for each link j, its candidates (each
// an index into recs) and how like it each is.
struct field_match {
  std::vector<std::size_t> links, recs;
  std::vector<std::vector<std::size_t>> cand;
  std::vector<std::vector<likeness>> score;
};

// Link j's candidate n may still be its record: both are free and they are alike at all.
bool open_pair(const sync_run &R, const field_match &m, std::size_t j, std::size_t n) {
  return R.recs[m.recs[m.cand[j][n]]].link < 0 && m.score[j][n].rank;
}

// For each record, the free link most like it: which (-1: none) and how many tie for it.
struct rec_best {
  likeness best;
  int ties = 0;
  long of = -1;
};

std::vector<rec_best> best_links(const sync_run &R, const field_match &m) {
  std::vector<rec_best> out(m.recs.size());
  for (std::size_t j = 0; j < m.links.size(); ++j) {
    if (R.link_rec[m.links[j]] >= 0) continue;
    for (std::size_t n = 0; n < m.cand[j].size(); ++n) {
      if (!open_pair(R, m, j, n)) continue;
      rec_best &b = out[m.cand[j][n]];
      if (b.best < m.score[j][n]) b.best = m.score[j][n], b.ties = 1, b.of = long(j);
      else if (b.best == m.score[j][n]) ++b.ties;
    }
  }
  return out;
}

// One round: each free link linked with the record it is most like, where the match is
// strong and each is the other's one best. True when one was.
bool pair_best(sync_run &R, const field_match &m) {
  const std::vector<rec_best> recs = best_links(R, m);
  bool paired = false;
  for (std::size_t j = 0; j < m.links.size(); ++j) {
    if (R.link_rec[m.links[j]] >= 0) continue;
    likeness best;
    int ties = 0;
    long at = -1;
    for (std::size_t n = 0; n < m.cand[j].size(); ++n) {
      if (!open_pair(R, m, j, n)) continue;
      if (best < m.score[j][n]) best = m.score[j][n], ties = 1, at = long(m.cand[j][n]);
      else if (best == m.score[j][n]) ++ties;
    }
    if (at < 0 || ties != 1 || best.rank < 2 || recs[std::size_t(at)].ties != 1 || recs[std::size_t(at)].of != long(j))
      continue;
    pair(R, m.recs[std::size_t(at)], m.links[j]);
    paired = true;
  }
  return paired;
}

// The links left with a record that may be theirs, held with those records.
void hold_unsure(sync_run &R, const field_match &m) {
  for (std::size_t j = 0; j < m.links.size(); ++j) {
    if (R.link_rec[m.links[j]] >= 0) continue;
    std::vector<std::size_t> may;
    for (std::size_t n = 0; n < m.cand[j].size(); ++n)
      if (open_pair(R, m, j, n)) may.push_back(m.recs[m.cand[j][n]]);
    if (!may.empty()) hold(R, m.links[j], may);
  }
}

// The records left and the links left: linked where each is the other's one best and the
// match strong, again until no more are; the links left with a record that may be theirs
// are held with those records.
void match_by_fields(sync_run &R, std::vector<std::size_t> links, std::vector<std::size_t> recs) {
  field_match m{std::move(links), std::move(recs), {}, {}};
  m.cand = candidates(R, m.links, m.recs);
  m.score.resize(m.links.size());
  for (std::size_t j = 0; j < m.links.size(); ++j)
    for (std::size_t i : m.cand[j])
      m.score[j].push_back(like(R, R.recs[m.recs[i]].bytes, m.links[j], card_now(R, m.links[j])));
  for (bool more = true; more;) more = pair_best(R, m);
  hold_unsure(R, m);
}

void match_records(sync_run &R) {
  const auto &links = R.st.links;
  // Unchanged: the same bytes, where one link and one record have them.
  std::unordered_map<std::string, std::vector<std::size_t>> link_bytes, rec_bytes;
  for (std::size_t l = 0; l < links.size(); ++l) link_bytes[links[l].rec].push_back(l);
  for (std::size_t r = 0; r < R.recs.size(); ++r) rec_bytes[R.recs[r].bytes].push_back(r);
  for (const auto &lb : link_bytes) {
    auto rb = rec_bytes.find(lb.first);
    if (rb != rec_bytes.end() && lb.second.size() == 1 && rb->second.size() == 1) pair(R, rb->second[0], lb.second[0]);
  }
  std::vector<std::size_t> free_links, free_recs;
  for (std::size_t l = 0; l < links.size(); ++l)
    if (R.link_rec[l] < 0) free_links.push_back(l);
  for (std::size_t r = 0; r < R.recs.size(); ++r)
    if (R.recs[r].link < 0) free_recs.push_back(r);
  match_by_fields(R, free_links, free_recs);
}

// The journal followed entry by entry from the state's point: where it got to (the content
// at, of count records, after the entry seq) with the places of the links' records there;
// or, where the chain of digests broke, the content it broke at (landing). before: the
// contents the file had before, which tell a copy put back from a save whose entry is
// missing.
struct journal_walk {
  std::vector<long> pos;
  unsigned long long at = 0, landing = 0;
  long count = 0;
  long long seq = 0;
  bool broke = false;
  std::unordered_set<unsigned long long> before;
};

void walk_journal(const sync_run &R, const journal &j, journal_walk &w) {
  const sync_state &st = R.st;
  for (const jentry &e : j.entries) {
    if (e.seq <= st.journal_seq) {
      w.before.insert(e.before), w.before.insert(e.after);
      continue;
    }
    if (e.before == st.data_digest && e.nbefore == st.records) w.pos = R.link_pos, w.at = e.before, w.count = e.nbefore;
    if (e.seq != w.seq + 1 || e.before != w.at || e.nbefore != w.count) {
      w.landing = e.before, w.broke = true;
      return;
    }
    w.before.insert(e.before);
    through(e, w.pos);
    w.at = e.after, w.count = e.nafter, w.seq = e.seq;
  }
}

}  // namespace

book_fit follow_journal(sync_run &R) {
  const sync_state &st = R.st;
  std::vector<long> pos;
  for (const auto &l : st.links) pos.push_back(l.pos);
  R.link_pos = pos;
  if (R.digest == st.data_digest && long(R.recs.size()) == st.records) return book_fit::same;
  journal j;
  if (R.journal.empty() || st.journal_seq < 0 || !qjournal_read(R.journal, j)) return book_fit::unknown;
  journal_walk w;
  w.pos = std::move(pos), w.at = st.data_digest, w.landing = R.digest, w.count = st.records, w.seq = st.journal_seq;
  w.before.insert(j.seen.begin(), j.seen.end());
  walk_journal(R, j, w);
  if (!w.broke && w.at == R.digest && w.count == long(R.recs.size())) {
    R.link_pos = w.pos;
    return book_fit::followed;
  }
  return w.before.count(w.landing) ? book_fit::earlier : book_fit::unknown;
}

void match_links(sync_run &R) {
  R.link_rec.assign(R.st.links.size(), -1);
  R.link_card.assign(R.st.links.size(), -1);
  R.link_held.assign(R.st.links.size(), "");
  match_cards(R);
  if (!R.followed) return match_records(R);
  match_by_journal(R);
  // A link held at the last sync has no place: matched by the fields among the records
  // the journal gave no link.
  std::vector<std::size_t> free_links, free_recs;
  for (std::size_t l = 0; l < R.st.links.size(); ++l)
    if (R.link_pos[l] == -2) free_links.push_back(l);
  if (free_links.empty()) return;
  for (std::size_t r = 0; r < R.recs.size(); ++r)
    if (R.recs[r].link < 0) free_recs.push_back(r);
  match_by_fields(R, free_links, free_recs);
}
