// Which record and which card each link of the state stands for now. A card by its file
// name, else (vdirsyncer may rename a file) by its UID. A record by its bytes as last
// synced (unchanged), else by its name (changed), else, for a record renamed in the
// book, by all its other fields but the change date, when only one record and one link
// have them.
#include <cstring>
#include <unordered_map>

#include "ascii.h"
#include "sync_run.h"

std::string key_of(const std::string &rec) { return upper(rec.substr(0, std::size_t(KEYLEN))); }

const card_read &reading(card_file &c) {
  if (!c.read_done) c.read = read_card(c.bytes, c.name), c.read_done = true;
  return c.read;
}

namespace {

void match_cards() {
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

void pair(std::size_t r, std::size_t l) { R.recs[r].link = int(l), R.link_rec[l] = int(r); }

// The fields a rename leaves as they were (all but the names and the change date).
std::string others(const std::string &rec) {
  int from = rec_field[FLD_CATEG].offset, to = rec_field[FLD_UDATE].offset;
  return rec.substr(std::size_t(from), std::size_t(to - from));
}

bool blank_others(const std::string &o) {
  std::string blank(RECLEN, ' ');
  std::memcpy(&blank[0] + rec_field[FLD_PHONE].offset, phone_template, std::size_t(rec_field[FLD_PHONE].width));
  return o == others(blank);
}

void match_records() {
  const auto &links = R.st.links;
  std::unordered_multimap<std::string, std::size_t> exact, by_key;
  for (std::size_t l = 0; l < links.size(); ++l) exact.emplace(links[l].rec, l);
  for (std::size_t r = 0; r < R.recs.size(); ++r) {
    auto e = exact.find(R.recs[r].bytes);
    if (e != exact.end()) pair(r, e->second), exact.erase(e);
  }
  for (std::size_t l = 0; l < links.size(); ++l)
    if (R.link_rec[l] < 0) by_key.emplace(key_of(links[l].rec), l);
  for (std::size_t r = 0; r < R.recs.size(); ++r) {
    if (R.recs[r].link >= 0) continue;
    auto k = by_key.find(key_of(R.recs[r].bytes));
    if (k != by_key.end()) pair(r, k->second), by_key.erase(k);
  }
  // Renamed: the other fields, where exactly one record and one link have them.
  std::unordered_map<std::string, int> rec_count, link_count;
  std::unordered_map<std::string, std::size_t> rec_at, link_at;
  for (std::size_t r = 0; r < R.recs.size(); ++r)
    if (R.recs[r].link < 0) {
      std::string o = others(R.recs[r].bytes);
      ++rec_count[o], rec_at[o] = r;
    }
  for (std::size_t l = 0; l < links.size(); ++l)
    if (R.link_rec[l] < 0) {
      std::string o = others(links[l].rec);
      ++link_count[o], link_at[o] = l;
    }
  for (const auto &rc : rec_count) {
    auto lc = link_count.find(rc.first);
    if (rc.second != 1 || lc == link_count.end() || lc->second != 1 || blank_others(rc.first)) continue;
    std::size_t l = link_at[rc.first];
    if (R.link_card[l] < 0) continue;  // a rename is told by its card still being there
    pair(rec_at[rc.first], l);
  }
}

}  // namespace

void match_links() {
  R.link_rec.assign(R.st.links.size(), -1);
  R.link_card.assign(R.st.links.size(), -1);
  match_cards();
  match_records();
}
