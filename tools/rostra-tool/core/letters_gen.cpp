// Writes the tool's table of Latin letters (letters_table.inc, included by letters.cpp) from
// the ICU it is built with: for every letter of the Latin script in the Basic Multilingual
// Plane, its plain form by ICU's "Latin-ASCII" transform (Unicode's decompositions without
// their marks, and the letters they leave out: ı i, Þ TH, ð d, Đ D, Œ OE, ł l, ø o, ß ss)
// and whether it is a small letter; and the canonical compositions (NFC) of a letter and
// a mark into a Latin letter. Run at build time: the tool itself needs no ICU to run.
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

bool latin_letter(UChar32 c) {
  UErrorCode e = U_ZERO_ERROR;
  if (uscript_getScript(c, &e) != USCRIPT_LATIN || U_FAILURE(e)) return false;
  const int8_t t = u_charType(c);
  return t == U_UPPERCASE_LETTER || t == U_LOWERCASE_LETTER || t == U_TITLECASE_LETTER || t == U_OTHER_LETTER;
}

// A form is kept when it is printable ASCII, without a quote or backslash to escape.
bool plain_ascii(const std::string &s) {
  if (s.empty()) return false;
  for (unsigned char ch : s)
    if (ch < 0x20 || ch > 0x7E || ch == '"' || ch == '\\') return false;
  return true;
}

}  // namespace

int main() {
  UErrorCode e = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> tr(icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, e));
  const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(e);
  if (U_FAILURE(e) || !tr || !nfc) {
    std::fprintf(stderr, "letters_gen: ICU's Latin-ASCII transform or NFC data is missing: %s\n", u_errorName(e));
    return 1;
  }
  std::printf("// Made at build time by letters_gen from ICU %s (Unicode %s): \"Latin-ASCII\" and NFC.\n",
              U_ICU_VERSION, U_UNICODE_VERSION);
  std::printf("static const latin_letter letters[] = {\n");
  for (UChar32 c = 0x80; c < 0x10000; ++c) {
    if (!latin_letter(c)) continue;
    icu::UnicodeString s(c);
    tr->transliterate(s);
    std::string form;
    s.toUTF8String(form);
    if (plain_ascii(form)) std::printf("    {0x%04X, %d, \"%s\"},\n", unsigned(c), u_islower(c) ? 1 : 0, form.c_str());
  }
  std::vector<std::array<unsigned, 3>> pairs;  // base, mark, letter: sorted for a binary search
  for (UChar32 c = 0x80; c < 0x10000; ++c) {
    icu::UnicodeString d;
    if (!latin_letter(c) || !nfc->getRawDecomposition(c, d) || d.countChar32() != 2) continue;
    const UChar32 base = d.char32At(0), mark = d.char32At(d.moveIndex32(0, 1));
    if (nfc->composePair(base, mark) == c && base < 0x10000 && mark < 0x10000)
      pairs.push_back({unsigned(base), unsigned(mark), unsigned(c)});
  }
  std::sort(pairs.begin(), pairs.end());
  std::printf("};\nstatic const composition compositions[] = {\n");
  for (const auto &p : pairs) std::printf("    {0x%04X, 0x%04X, 0x%04X},\n", p[0], p[1], p[2]);
  std::printf("};\n");
  return std::fflush(stdout) == 0 ? 0 : 1;
}
