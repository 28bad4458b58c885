// The code pages an input file may be in beyond UTF-8, cp1252 and Latin-1: their names, their
// upper halves read once from the system's iconv (glibc's gconv modules), values decoded by
// those tables, and the guess of a file's code page from its bytes for the advice.
#include <iconv.h>

#include <cerrno>
#include <cmath>
#include <mutex>

#include "core/core.h"
#include "core/letters.h"

namespace {

// A code page: its value, the name messages give, iconv's name for it, and the spellings it
// takes, each written without blanks, '-' or '_'. UTF-8, cp1252 and Latin-1 are decoded by
// the tool's own tables (charset.cpp); iconv's cp1252 serves the guess alone.
struct page {
  encoding e;
  const char *name, *iconv_name, *spellings;
};
const page pages[] = {
    {encoding::utf8, "utf-8", nullptr, " UTF8 "},
    {encoding::cp1252, "cp1252", "CP1252", " CP1252 WINDOWS1252 "},
    {encoding::latin1, "latin1", "ISO-8859-1", " LATIN1 ISO88591 L1 USASCII ASCII "},
    {encoding::cp1250, "cp1250", "CP1250", " CP1250 WINDOWS1250 "},
    {encoding::cp1251, "cp1251", "CP1251", " CP1251 WINDOWS1251 "},
    {encoding::cp1253, "cp1253", "CP1253", " CP1253 WINDOWS1253 "},
    {encoding::cp1254, "cp1254", "CP1254", " CP1254 WINDOWS1254 "},
    {encoding::cp1255, "cp1255", "CP1255", " CP1255 WINDOWS1255 "},
    {encoding::cp1256, "cp1256", "CP1256", " CP1256 WINDOWS1256 "},
    {encoding::cp1257, "cp1257", "CP1257", " CP1257 WINDOWS1257 "},
    {encoding::cp1258, "cp1258", "CP1258", " CP1258 WINDOWS1258 "},
    {encoding::iso8859_2, "iso-8859-2", "ISO-8859-2", " ISO88592 LATIN2 L2 "},
    {encoding::iso8859_3, "iso-8859-3", "ISO-8859-3", " ISO88593 LATIN3 L3 "},
    {encoding::iso8859_4, "iso-8859-4", "ISO-8859-4", " ISO88594 LATIN4 L4 "},
    {encoding::iso8859_5, "iso-8859-5", "ISO-8859-5", " ISO88595 CYRILLIC "},
    {encoding::iso8859_6, "iso-8859-6", "ISO-8859-6", " ISO88596 ARABIC "},
    {encoding::iso8859_7, "iso-8859-7", "ISO-8859-7", " ISO88597 GREEK "},
    {encoding::iso8859_8, "iso-8859-8", "ISO-8859-8", " ISO88598 HEBREW "},
    {encoding::iso8859_9, "iso-8859-9", "ISO-8859-9", " ISO88599 LATIN5 L5 "},
    {encoding::iso8859_10, "iso-8859-10", "ISO-8859-10", " ISO885910 LATIN6 L6 "},
    {encoding::iso8859_11, "iso-8859-11", "ISO-8859-11", " ISO885911 "},
    {encoding::iso8859_13, "iso-8859-13", "ISO-8859-13", " ISO885913 LATIN7 L7 "},
    {encoding::iso8859_14, "iso-8859-14", "ISO-8859-14", " ISO885914 LATIN8 L8 "},
    {encoding::iso8859_15, "iso-8859-15", "ISO-8859-15", " ISO885915 LATIN9 L9 "},
    {encoding::iso8859_16, "iso-8859-16", "ISO-8859-16", " ISO885916 LATIN10 L10 "},
    {encoding::mac_roman, "mac-roman", "MACINTOSH", " MACROMAN MACINTOSH MAC "},
    {encoding::koi8_r, "koi8-r", "KOI8-R", " KOI8R "},
    {encoding::koi8_u, "koi8-u", "KOI8-U", " KOI8U "},
};
constexpr int npages = int(sizeof pages / sizeof pages[0]);

const page &page_of(encoding e) {
  for (const page &p : pages)
    if (p.e == e) return p;
  return pages[0];
}

// A code page's upper half (80h-FFh; the lower is ASCII in all of them) as code points, 0
// where it has no character; ok false when iconv has no module for it.
struct half {
  std::once_flag once;
  bool ok = false;
  char32_t high[128] = {};
};
half halves[npages];

// Each byte of the upper half converted alone, the converter flushed after it: a code page
// that holds a letter back to join a mark after it (cp1258) gives it up then.
void read_half(const page &p, half &h) {
  iconv_t cd = iconv_open("UTF-32LE", p.iconv_name);
  if (cd == iconv_t(-1)) return;
  for (int b = 0x80; b < 0x100; ++b) {
    char in = char(b), out[16];
    char *ip = &in, *op = out;
    std::size_t il = 1, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool done = iconv(cd, &ip, &il, &op, &ol) != std::size_t(-1) && il == 0 &&
                      iconv(cd, nullptr, nullptr, &op, &ol) != std::size_t(-1);
    if (done && op - out == 4)
      h.high[b - 0x80] = char32_t(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8 |
                                  static_cast<unsigned char>(out[2]) << 16 | static_cast<unsigned char>(out[3]) << 24);
  }
  iconv_close(cd);
  h.ok = true;
}

// The upper half of code page e, read on first use; nullptr when iconv cannot read it.
const char32_t *high_half(encoding e) {
  const int k = int(&page_of(e) - pages);
  if (!pages[k].iconv_name) return nullptr;
  std::call_once(halves[k].once, [k] { read_half(pages[k], halves[k]); });
  return halves[k].ok ? halves[k].high : nullptr;
}

std::string compact(const std::string &name) {
  std::string n;
  for (char c : upper(name))
    if (c != '-' && c != '_' && c != ' ' && c != '.') n += c;
  return n;
}

}  // namespace

extern const char encoding_list[] =
    "utf-8, cp1250 to cp1258 (or windows-1250 to windows-1258), iso-8859-1 to iso-8859-16 (latin1 to latin10), "
    "mac-roman, koi8-r, koi8-u";

bool encoding_named(const std::string &name, encoding &e) {
  const std::string n = " " + compact(name) + " ";
  if (n.size() <= 2) return false;
  for (const page &p : pages)
    if (std::strstr(p.spellings, n.c_str())) return e = p.e, true;
  return false;
}

const char *encoding_name(encoding e) { return page_of(e).name; }

std::string encoding_unready(encoding e) {
  const page &p = page_of(e);
  if (!p.iconv_name || e == encoding::cp1252 || e == encoding::latin1 || high_half(e)) return "";
  return std::string("this system's iconv cannot read ") + p.name + ": glibc's gconv module for " + p.iconv_name +
         " is missing (Debian installs it with libc6, in /usr/lib/<arch>/gconv)";
}

// Code page e's bytes into UTF-8 by its upper half; a combining mark after the letter it
// joins (cp1258's tones) becomes the one letter, as composing (NFC) writes it.
bool codepage_to_utf8(const std::string &bytes, encoding e, std::string &out, std::size_t *bad) {
  const char32_t *high = high_half(e);
  char32_t last = 0;
  std::size_t last_at = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    char32_t c = b < 0x80 ? char32_t(b) : high ? high[b - 0x80] : 0;
    if (!c && b) {
      if (bad) *bad = i;
      return false;
    }
    if (const char32_t one = c >= 0x300 && c <= 0x36F && last ? composed(last, c) : 0) {
      out.resize(last_at), c = one;
    }
    last = c, last_at = out.size();
    put_utf8(out, c);
  }
  return true;
}

// The guess. Each candidate code page reads the bytes, and scores what their upper half
// becomes: a letter scores, a byte it leaves undefined or makes a control code costs much;
// a letter of another script than Latin beside a Latin letter, or a capital right after a
// small letter, costs (so Polish read as Cyrillic and Russian read as KOI8-R's mirror lose);
// Russian's commonest letters score a little more, which tells cp1251 from koi8-r in
// capitals. Icelandic's letters score half in cp1252, since the same bytes are Turkish's
// common letters in cp1254.
namespace {

enum script { none, latin, cyrillic, other };

script script_of(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return latin;
  if (c >= 0xC0 && c <= 0x24F) return c == 0xD7 || c == 0xF7 ? none : latin;
  if (c >= 0x1E00 && c <= 0x1EFF) return latin;
  if ((c >= 0x400 && c <= 0x481) || (c >= 0x48A && c <= 0x4FF)) return cyrillic;
  if ((c >= 0x386 && c <= 0x3CE && c != 0x387) || (c >= 0x5D0 && c <= 0x5EA) || (c >= 0x620 && c <= 0x64A) ||
      (c >= 0xE01 && c <= 0xE2E))
    return other;
  return none;
}

bool capital(char32_t c) {
  if (c >= 0x400 && c <= 0x42F) return true;
  if (c >= 0x430 && c <= 0x45F) return false;
  if (c >= 0x460 && c <= 0x4FF) return c % 2 == 0;
  if (c >= 0x386 && c <= 0x3AB) return true;
  return script_of(c) == latin && !small_letter(c);
}
bool small(char32_t c) { return script_of(c) != none && !capital(c); }

double letter_score(encoding e, unsigned char b, char32_t c) {
  if (e == encoding::cp1252 && (b == 0xD0 || b == 0xDD || b == 0xDE || b == 0xF0 || b == 0xFD || b == 0xFE))
    return 0.5;
  static const char32_t common_ru[] = U"оеаинтсрвлОЕАИНТСРВЛ";
  for (char32_t r : common_ru)
    if (r == c) return 1.5;
  return 1;
}

// What one high byte at i (as c, after prev, before next) adds to its code page's score.
double byte_score(encoding e, unsigned char b, char32_t prev, char32_t c, char32_t next) {
  if (!c || (c >= 0x80 && c < 0xA0)) return -4;
  if (c >= 0x300 && c <= 0x36F) return script_of(prev) == latin ? 1 : -4;  // a mark joins a letter
  const script s = script_of(c);
  if (s == none) return 0;  // a sign: as likely in any of them
  double score = letter_score(e, b, c);
  if (s != latin && (script_of(prev) == latin || script_of(next) == latin)) score -= 4;
  if (capital(c) && small(prev)) score -= 2;
  if (small(c) && capital(next) && next >= 0x80) score -= 2;
  return score;
}

double page_score(encoding e, const char32_t *high, std::string_view bytes) {
  auto at = [&](std::size_t k) -> char32_t {
    if (k >= bytes.size()) return 0;
    const auto b = static_cast<unsigned char>(bytes[k]);
    return b < 0x80 ? b : high[b - 0x80];
  };
  double score = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80)
      score += byte_score(e, static_cast<unsigned char>(bytes[i]), i ? at(i - 1) : 0, at(i), at(i + 1));
  return score;
}

// The candidates, in the order that a tie names them.
const encoding guessed[] = {encoding::cp1252, encoding::cp1250, encoding::iso8859_2, encoding::cp1251,
                            encoding::koi8_r, encoding::iso8859_5, encoding::cp1253, encoding::iso8859_7,
                            encoding::cp1254, encoding::cp1257, encoding::iso8859_13, encoding::cp1258,
                            encoding::iso8859_15, encoding::mac_roman};

}  // namespace

std::string encoding_advice(std::string_view bytes, known_words words) {
  int best = -1, second = -1;
  double scores[sizeof guessed / sizeof guessed[0]];
  for (int k = 0; k < int(sizeof guessed / sizeof guessed[0]); ++k) {
    const char32_t *high = high_half(guessed[k]);
    scores[k] = high ? page_score(guessed[k], high, bytes) : -INFINITY;
    if (high && words) scores[k] += 1000.0 * words(guessed[k], bytes);
    if (best < 0 || scores[k] > scores[best]) second = best, best = k;
    else if (second < 0 || scores[k] > scores[second]) second = k;
  }
  // Western when it is as likely as any (most files), or nothing reads the bytes well.
  if (scores[best] <= 0 || scores[0] >= scores[best]) return "--encoding cp1252 or latin1";
  std::string advice = std::string("--encoding ") + encoding_name(guessed[best]);
  if (scores[second] >= 0.9 * scores[best]) advice += std::string(" or ") + encoding_name(guessed[second]);
  return advice;
}

std::string not_text_in(encoding e, std::string_view sample, known_words words) {
  if (e != encoding::utf8) return std::string(encoding_name(e)) + " text";
  return "UTF-8 text; " + encoding_advice(sample, words) + " reads such files";
}
