// The Latin letters' table, looked up: made at build time from ICU's "Latin-ASCII" transform
// and its canonical compositions (letters_gen.cpp), sorted by code point. Only characters
// that code page 437 lacks are asked about, so a value of ASCII or of the code page's own
// letters never looks here. Letters of other scripts have no entry: their Latin forms are
// readings, not sure forms.
#include "core/letters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace {

struct latin_letter {
  std::uint16_t c;
  bool small;
  const char *form;
};
struct composition {
  std::uint16_t base, mark, letter;
};

#include "letters_table.inc"

// The letters of U+0080-U+024F (Latin-1, Extended-A and -B: most names' letters), by their
// place, found once; the rest by a search.
constexpr char32_t NEAR = 0x250;
const latin_letter *const *near_letters() {
  static const std::array<const latin_letter *, NEAR> at = [] {
    std::array<const latin_letter *, NEAR> t{};
    for (const latin_letter &l : letters)
      if (l.c < NEAR) t[l.c] = &l;
    return t;
  }();
  return at.data();
}

const latin_letter *entry(char32_t c) {
  if (c < NEAR) return near_letters()[c];
  if (c >= 0x10000) return nullptr;
  const latin_letter *at = std::lower_bound(std::begin(letters), std::end(letters), c,
                                            [](const latin_letter &l, char32_t v) { return l.c < v; });
  return at != std::end(letters) && at->c == c ? at : nullptr;
}

}  // namespace

const char *latin_plain(char32_t c) {
  const latin_letter *l = entry(c);
  return l ? l->form : "";
}

bool small_letter(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  const latin_letter *l = entry(c);
  return l && l->small;
}

char32_t composed(char32_t base, char32_t mark) {
  if (base >= 0x10000 || mark >= 0x10000) return 0;
  const composition key{std::uint16_t(base), std::uint16_t(mark), 0};
  const composition *at = std::lower_bound(std::begin(compositions), std::end(compositions), key,
                                           [](const composition &a, const composition &b) {
                                             return a.base != b.base ? a.base < b.base : a.mark < b.mark;
                                           });
  return at != std::end(compositions) && at->base == key.base && at->mark == key.mark ? at->letter : 0;
}
