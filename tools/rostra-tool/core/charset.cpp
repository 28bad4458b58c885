// Characters between the input files and the record: decoding the input's encoding into
// UTF-8, UTF-8 into the code-page-437 bytes the fields hold, and input text made harmless
// for a message on the user's terminal. The fields' widths are text.cpp's business.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "core/letters.h"
#include "platform/machine/cp437.h"

// Length of the well-formed UTF-8 sequence at s[i], with its code point; 0 when there is none.
int utf8_at(std::string_view s, std::size_t i, char32_t &cp) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data()) + i;
  std::size_t n = s.size() - i;
  unsigned c = p[0];
  int len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (!len || std::size_t(len) > n) return 0;
  char32_t v = len == 1 ? c : c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    v = v << 6 | (p[k] & 0x3F);
  }
  static const char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < least[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  cp = v;
  return len;
}

// Windows' code page 1252 in 80h-9Fh; the five bytes it leaves free are the C1 codes.
static const char16_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool codepage_to_utf8(const std::string &bytes, encoding e, std::string &out, std::size_t *bad);

// UTF-8, cp1252 and Latin-1 (nearly every file) by the tables here, in one pass; the other
// code pages by the tables codepage.cpp reads from iconv.
bool to_utf8(const std::string &bytes, encoding e, std::string &out, std::size_t *bad) {
  out.clear();
  if (e != encoding::utf8 && e != encoding::cp1252 && e != encoding::latin1) return codepage_to_utf8(bytes, e, out, bad);
  for (std::size_t i = 0; i < bytes.size();) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {  // a run of ASCII: the same bytes in any of the encodings
      std::size_t j = i + 1;
      while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
      out.append(bytes, i, j - i);
      i = j;
      continue;
    }
    if (e == encoding::utf8) {
      char32_t cp;
      int len = utf8_at(bytes, i, cp);
      if (!len) {
        if (bad) *bad = i;
        return false;
      }
      out.append(bytes, i, std::size_t(len));
      i += std::size_t(len);
      continue;
    }
    put_utf8(out, e == encoding::cp1252 && c >= 0x80 && c < 0xA0 ? char32_t(cp1252_high[c - 0x80]) : char32_t(c));
    ++i;
  }
  return true;
}

static bool combining_mark(char32_t c) { return c >= 0x300 && c <= 0x36F; }

// The sure form of a sign that code page 437 lacks: typographic quotes and dashes as their
// plain signs, the ellipsis as three dots, the wide and narrow blanks as a blank; "" when
// there is none. Letters take theirs from latin_plain.
static const char *plain_sign(char32_t c) {
  switch (c) {
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
    case 0x2026: return "...";
    case 0x2002: case 0x2003: case 0x2004: case 0x2005: case 0x2006: case 0x2007: case 0x2008: case 0x2009:
    case 0x200A: case 0x202F: return " ";
    default: return "";
  }
}

// The plain form of character c, next the one after it (0 at the end), added to bytes;
// false when c has none. A capital that becomes two capitals is written as a word begins
// before a small letter (Þór Thor, Œuvre Oeuvre; ÞÓR THOR); the Dutch IJ stays IJ.
static bool put_plain(std::string &bytes, char32_t c, char32_t next) {
  const char *sign = plain_sign(c);
  if (*sign) return bytes += sign, true;
  const char *form = latin_plain(c);
  if (!*form) return false;
  const std::size_t at = bytes.size();
  bytes += form;
  const bool capitals = bytes.size() - at >= 2 && std::all_of(bytes.begin() + long(at), bytes.end(), [](char ch) {
    return ch >= 'A' && ch <= 'Z';
  });
  if (capitals && c != 0x132 && next && small_letter(next))
    for (std::size_t k = at + 1; k < bytes.size(); ++k) bytes[k] = char(bytes[k] | 0x20);
  return true;
}

// Code page 437's byte for each of U+0080-U+07FF (the accented letters most names have),
// looked up once: 0 where it has none, or only one outside 20h-7Eh and 80h-FFh, and for
// U+0300-U+037F, whose combining marks may join the letter before them.
static const std::array<unsigned char, 0x800> &two_byte_cp437() {
  static const std::array<unsigned char, 0x800> table = [] {
    std::array<unsigned char, 0x800> t{};
    for (char32_t c = 0x80; c < 0x800; ++c) {
      const int b = pc::unicode_to_cp437(c);
      t[c] = b < 0x20 || b == 0x7F || (c >= 0x300 && c <= 0x37F) ? 0 : static_cast<unsigned char>(b);
    }
    return t;
  }();
  return table;
}

// The code-page-437 byte of a character that has one; -1 when it has none in 20h-7Eh or
// 80h-FFh.
static int cp437_byte(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return int(c);
  if (c >= 0x80 && c < 0x800) return two_byte_cp437()[c] ? two_byte_cp437()[c] : -1;
  const int b = c >= 0x800 ? pc::unicode_to_cp437(c) : -1;
  return b < 0x20 || b == 0x7F ? -1 : b;
}

// Whether eight bytes are all printable ASCII (20h-7Eh): none with its high bit, none
// below 20h, none 7Fh, told for the eight together.
static bool printable8(const unsigned char *p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  const std::uint64_t del = w ^ (ones * 0x7F);  // a zero byte where w has 7Fh
  return !((w | ((w - ones * 0x20) & ~w) | ((del - ones) & ~del)) & highs);
}

// Printable ASCII and the two-byte characters of the table (most values) are what
// to_cp437 gives without a sure form, read here in one pass straight into the field's
// bytes. A combining mark (U+0300-U+036F) that may join the letter before it has no byte
// in the table, so it sends the whole value to to_cp437.
int cp437_fit(std::string_view utf8, char *out, std::size_t width) {
  const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
  const std::size_t n = utf8.size();
  const unsigned char *table = two_byte_cp437().data();
  std::size_t i = 0, o = 0;
  for (; i < n; ++o) {
    if (n - i >= 8 && width - o >= 8 && printable8(p + i)) {  // eight bytes at once where they can be
      std::memcpy(out + o, p + i, 8);
      i += 8, o += 7;
      continue;
    }
    if (o == width) return -1;
    const unsigned c = p[i];
    if (c - 0x20u < 0x5Fu) {
      out[o] = char(c), ++i;
    } else if (c >= 0xC2 && c < 0xE0 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
      const unsigned char b = table[(c & 0x1F) << 6 | (p[i + 1] & 0x3F)];
      if (!b) return -1;
      out[o] = char(b), i += 2;
    } else {
      return -1;
    }
  }
  return int(o);
}

// Printable ASCII not followed by a combining mark (which never begins with an ASCII byte)
// is itself: most of any value. Where such a run from i ends (i: there is none).
static std::size_t plain_end(std::string_view utf8, std::size_t i) {
  const std::size_t n = utf8.size();
  auto plain = [&](std::size_t k) {
    const auto a = static_cast<unsigned char>(utf8[k]);
    return a >= 0x20 && a <= 0x7E && (k + 1 == n || static_cast<unsigned char>(utf8[k + 1]) < 0x80);
  };
  while (i < n && plain(i)) ++i;
  return i;
}

// The character at i into c, with the marks after it that make one letter with it (e,
// U+0302 and U+0303 are ễ), as composing (NFC) makes them; i moves past them all. False
// at bytes that are no UTF-8.
static bool letter_at(std::string_view utf8, std::size_t &i, char32_t &c) {
  c = 0xFFFD;
  char32_t next = 0;
  const int len = utf8_at(utf8, i, c);
  if (!len) return false;
  i += std::size_t(len);
  for (int len2; i < utf8.size() && (len2 = utf8_at(utf8, i, next)) && combining_mark(next) && composed(c, next);)
    c = composed(c, next), i += std::size_t(len2);
  return true;
}

// A character the table lacks, put by its sure form (the character from i, after it, may
// choose it), or dropped as a combining mark left after a letter. False when neither.
static bool put_unmapped(std::string &bytes, std::string_view utf8, std::size_t i, char32_t c) {
  char32_t next = 0;
  if (i < utf8.size() && !utf8_at(utf8, i, next)) next = 0;
  const bool after_letter = !bytes.empty() && ((bytes.back() | 0x20) >= 'a' && (bytes.back() | 0x20) <= 'z');
  return put_plain(bytes, c, next) || (combining_mark(c) && after_letter);
}

// The code-page-437 bytes of a UTF-8 value: printable ASCII as itself, the letters and signs
// of 80h-FFh by the table, a character the table lacks by its sure form (transliterated set
// when one was used). A letter written decomposed is the one letter; a combining mark left
// after a letter is then dropped. Control codes and the
// graphics of 01h-1Fh and 7Fh are never made: a record holds text. False with the first
// character that has no such byte.
bool to_cp437(std::string_view utf8, std::string &bytes, char32_t &missing, bool *transliterated) {
  bytes.clear();
  if (transliterated) *transliterated = false;
  for (std::size_t i = 0; i < utf8.size();) {
    if (const std::size_t j = plain_end(utf8, i); j != i) {
      bytes.append(utf8, i, j - i);
      i = j;
      continue;
    }
    char32_t c;
    if (!letter_at(utf8, i, c)) {
      missing = 0xFFFD;
      return false;
    }
    if (const int b = cp437_byte(c); b >= 0) {
      bytes += char(b);
      continue;
    }
    if (!put_unmapped(bytes, utf8, i, c)) {
      missing = c;
      return false;
    }
    if (transliterated) *transliterated = true;
  }
  return true;
}

// Characters that change what a terminal does or shows around them: the C1 codes and the
// invisible marks and direction overrides of Unicode.
static bool unsafe(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
         (c >= 0xFFF9 && c <= 0xFFFB);
}

// Input text as a message shows it: printable characters as themselves, a backslash
// doubled, and every other byte (control codes, escape sequences, bytes that are not UTF-8)
// as \xHH, so nothing from a file reaches the terminal as a command.
std::string shown(const std::string &s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    int len = utf8_at(s, i, c);
    if (len && !unsafe(c)) {
      if (c == '\\') out += '\\';
      out.append(s, i, std::size_t(len));
      i += std::size_t(len);
      continue;
    }
    int n = len ? len : 1;
    for (int k = 0; k < n; ++k) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(s[i + std::size_t(k)]));
      out += hex;
    }
    i += std::size_t(n);
  }
  return out;
}

// A character for a reason: U+XXXX, and the character itself when it can be shown.
std::string char_name(char32_t c) {
  char s[16];
  std::snprintf(s, sizeof s, "U+%04X", unsigned(c));
  std::string name = s;
  if (!unsafe(c) && c != 0xFFFD && c > 0x20) {
    std::string ch;
    put_utf8(ch, c);
    name += " \"" + shown(ch) + "\"";
  }
  return name;
}

void tool_error(const std::string &text) { std::fprintf(stderr, "rostra-tool: %s\n", text.c_str()); }
