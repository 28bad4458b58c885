// The three-way decision for one record and its card, against the two as last synced:
// a field changed on one side only goes to the other; changed on both to the same value is
// nothing to do, to different values a conflict (settled by --prefer, else left alone);
// a side gone while the other is unchanged goes on the other side too, and a side gone
// while the other changed is made again from the changed one.
#include <cstring>

#include "sync/sync_p.h"

namespace {

bool same_field(const char *a, const char *b, int k) {
  return std::memcmp(a + rec_field[k].offset, b + rec_field[k].offset, std::size_t(rec_field[k].width)) == 0;
}

unsigned differ(const char *a, const char *b) {
  unsigned d = 0;
  for (int k = 0; k < NFIELDS; ++k)
    if (!same_field(a, b, k)) d |= field_bit(k);
  return d;
}

// The change date MM/DD/YY as YYYYMMDD for comparing (years 80-99 are 1980-1999); 0 when it
// is not such a date.
long date_key(const char *rec) {
  const char *d = rec + rec_field[FLD_UDATE].offset;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (d[i] < '0' || d[i] > '9') return 0;
  int yy = (d[6] - '0') * 10 + d[7] - '0';
  long year = yy < 80 ? 2000 + yy : 1900 + yy;
  return year * 10000 + ((d[0] - '0') * 10 + d[1] - '0') * 100 + (d[3] - '0') * 10 + d[4] - '0';
}

// Fields where the record and the card hold different values.
unsigned disagree(const char *rec, const char *card, const char *rec_as_card) {
  unsigned d = differ(rec, card);
  if (rec_as_card) d &= differ(rec_as_card, card);
  return d;
}

// Both sides hold fields d differently: the change date goes to the later one, the rest is
// a conflict unless a side is preferred.
void settle(decision &r, unsigned d, const char *rec, const char *card, prefer p) {
  const unsigned udate = field_bit(FLD_UDATE);
  if (d & udate) {
    if (date_key(rec) >= date_key(card)) r.to_card |= udate;
    else r.to_book |= udate;
    d &= ~udate;
  }
  if (!d) return;
  if (p == prefer::book) r.to_card |= d;
  else if (p == prefer::cards) r.to_book |= d;
  else r.conflicts = d, r.what = verdict::conflict;
}

}  // namespace

decision sync_decide(const char *base_rec, const char *base_card, const char *rec, const char *card, prefer p,
                     const char *rec_as_card) {
  decision r;
  if (!base_rec || !base_card) {  // never linked: made on one side, or both sides meet now
    if (rec && card) {
      r.what = verdict::update;
      settle(r, disagree(rec, card, rec_as_card), rec, card, p);
      if (r.what == verdict::conflict) r.to_card = r.to_book = 0;
    } else {
      r.what = rec ? verdict::new_card : card ? verdict::new_record : verdict::drop;
    }
    return r;
  }
  unsigned in_book = rec ? differ(base_rec, rec) : 0, in_cards = card ? differ(base_card, card) : 0;
  if (!rec && !card) r.what = verdict::drop;
  else if (!rec) r.what = in_cards ? verdict::remake_record : verdict::delete_card;
  else if (!card) r.what = in_book ? verdict::remake_card : verdict::delete_record;
  if (!rec || !card) return r;
  r.what = in_book || in_cards ? verdict::update : verdict::keep;
  r.to_card = in_book & ~in_cards;
  r.to_book = in_cards & ~in_book;
  settle(r, in_book & in_cards & disagree(rec, card, rec_as_card), rec, card, p);
  if (r.what == verdict::conflict) r.to_card = r.to_book = 0;
  return r;
}

std::string field_names(unsigned fields) {
  std::string s;
  for (int k = 0; k < NFIELDS; ++k)
    if (fields & field_bit(k)) s += (s.empty() ? "" : ", ") + std::string(rec_field[k].name);
  return s;
}
