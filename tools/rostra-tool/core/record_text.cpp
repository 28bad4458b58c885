// A record's fields as get_field shows them, read onto fixed buffers for the writers of
// every record (the card, the CSV row, the query line) and the look-up: no text made on the
// heap, the width of each field known where its bytes are looked at.
#include <cstdint>
#include <cstring>

#include "core/core.h"
#include "layout.h"
#include "platform/machine/cp437.h"

namespace {

const utf8_char *make_table() {
  static utf8_char t[256];
  for (int c = 0; c < 256; ++c) {
    std::string s;
    if (c >= 0x20 && c <= 0x7E) s += char(c);
    else put_utf8(s, pc::cp437_to_unicode(static_cast<unsigned char>(c)));
    t[c].len = static_cast<unsigned char>(s.size());
    std::memcpy(t[c].b, s.data(), s.size());
  }
  return t;
}

}  // namespace

const utf8_char *const cp437_utf8 = make_table();

namespace {

// One function for each field, so that its width is known where its bytes are looked at.
template <int K>
void field(const char *rec, field_text &t) {
  constexpr int width = rec_field[K].width;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(rec + rec_field[K].offset);
  int len = width;
  for (std::uint64_t v; len >= 8 && (std::memcpy(&v, p + len - 8, 8), v == 0x2020202020202020ull);) len -= 8;
  while (len > 0 && p[len - 1] == ' ') --len;
  unsigned quotes = 0, other = 0;  // over the whole width: the trailing blanks change neither
  for (int i = 0; i < width; ++i) {
    quotes |= unsigned(p[i] == ',') | unsigned(p[i] == '"');
    other |= unsigned(p[i] - 0x20u >= 0x5Fu);
  }
  t.quotes = quotes != 0;
  if (!other) {  // printable ASCII, as most fields of every book: the bytes themselves
    std::memcpy(t.b, p, std::size_t(width));
    t.n = std::size_t(len);
    return;
  }
  char *d = t.b;
  for (int i = 0; i < len; ++i) {
    unsigned c = p[i];
    std::memcpy(d, cp437_utf8[c].b, 4);
    d += cp437_utf8[c].len;
  }
  t.n = std::size_t(d - t.b);
}

}  // namespace

void record_texts(const char *rec, field_text *f) {
  field<0>(rec, f[0]), field<1>(rec, f[1]), field<2>(rec, f[2]), field<3>(rec, f[3]);
  field<4>(rec, f[4]), field<5>(rec, f[5]), field<6>(rec, f[6]), field<7>(rec, f[7]);
  static_assert(NFIELDS == 8, "every field");
}

void name_texts(const char *rec, field_text &last, field_text &first) {
  field<FLD_LNAME>(rec, last), field<FLD_FNAME>(rec, first);
}
