// Code page 437: the character bytes of text video memory as Unicode, for the display,
// and the way back, for characters typed on a UTF-8 terminal.
#include "platform/machine/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace pc {
namespace {

// Code 0 is a blank; 1-31 and 127 are the glyphs the adapter's character generator shows
// for the control codes; 32-126 are ASCII.
constexpr char32_t LOW[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};

constexpr char32_t HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// (Unicode, code) for codes 1-255, sorted by Unicode, for the reverse lookup.
using entry = std::pair<char32_t, unsigned char>;
std::array<entry, 255> build_reverse() {
  std::array<entry, 255> r{};
  for (int c = 1; c < 256; ++c) r[c - 1] = {cp437_to_unicode(static_cast<unsigned char>(c)),
                                            static_cast<unsigned char>(c)};
  std::sort(r.begin(), r.end());
  return r;
}

// B3h-DAh by the arms each has (up, down, left, right), single or double alike.
constexpr char BOX_ACS[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
static_assert(sizeof BOX_ACS - 1 == 0xDA - 0xB3 + 1, "one for each box character");

}  // namespace

char cp437_acs(unsigned char c) {
  if (c >= 0xB3 && c <= 0xDA) return BOX_ACS[c - 0xB3];
  switch (c) {
    case 0xB0: return 'h';  // a board of squares
    case 0xB1: case 0xB2: return 'a';  // the checker board
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return '0';  // the block
    case 0x04: return '`';  // the diamond
    case 0x18: case 0x1E: return '-';  // arrows up, down, right, left
    case 0x19: case 0x1F: return '.';
    case 0x1A: case 0x10: return '+';
    case 0x1B: case 0x11: return ',';
    case 0xF8: return 'f';  // degree
    case 0xF1: return 'g';  // plus or minus
    case 0xF3: return 'y';  // less than or equal
    case 0xF2: return 'z';  // greater than or equal
    case 0xE3: return '{';  // pi
    case 0x9C: return '}';  // pound sterling
    case 0x07: case 0xF9: case 0xFA: return '~';  // the bullet
    default: return 0;
  }
}

char cp437_ascii(unsigned char c) {
  switch (cp437_acs(c)) {
    case 'x': return '|';
    case 'q': return '-';
    case 'l': case 'k': case 'm': case 'j': case 't': case 'u': case 'w': case 'v': case 'n': return '+';
    default: break;
  }
  switch (c) {
    case 0x18: case 0x1E: return '^';
    case 0x19: case 0x1F: return 'v';
    case 0x1A: case 0x10: return '>';
    case 0x1B: case 0x11: return '<';
    case 0xFF: return ' ';
    default: return 0;
  }
}

char32_t cp437_to_unicode(unsigned char c) {
  if (c < 32) return LOW[c];
  if (c == 127) return 0x2302;  // the house glyph
  if (c < 128) return c;
  return HIGH[c - 128];
}

int unicode_to_cp437(char32_t u) {
  static const std::array<entry, 255> rev = build_reverse();
  auto it = std::lower_bound(rev.begin(), rev.end(), entry{u, 0});
  return it != rev.end() && it->first == u ? it->second : -1;
}

void put_utf8(std::string &s, char32_t c) {
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | c >> 6), s += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += char(0xE0 | c >> 12), s += char(0x80 | (c >> 6 & 0x3F)), s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xF0 | c >> 18), s += char(0x80 | (c >> 12 & 0x3F)), s += char(0x80 | (c >> 6 & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
}

int utf8_len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace pc
