// Code page 437 to Unicode and back, and characters as UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine/cp437.h"

// Checks the two conversions against each other over the code page and against known characters,
// then checks the UTF-8 writer and its length function at the edges of each encoded length.
TEST(Cp437, RoundTripAndSpotChecks) {
  // Starts at 1 because code 0 reads as a space, which maps back to 32, so 0 cannot survive the
  // round trip.
  for (int c = 1; c < 256; ++c)
    EXPECT_EQ(pc::unicode_to_cp437(pc::cp437_to_unicode(static_cast<unsigned char>(c))), c) << c;
  EXPECT_EQ(pc::cp437_to_unicode(0), U' ');
  EXPECT_EQ(pc::cp437_to_unicode(1), U'\u263A');
  EXPECT_EQ(pc::cp437_to_unicode(24), U'\u2191');
  EXPECT_EQ(pc::cp437_to_unicode(65), U'A');
  EXPECT_EQ(pc::cp437_to_unicode(127), U'\u2302');
  EXPECT_EQ(pc::cp437_to_unicode(130), U'\u00E9');
  EXPECT_EQ(pc::cp437_to_unicode(201), U'\u2554');
  EXPECT_EQ(pc::cp437_to_unicode(205), U'\u2550');
  EXPECT_EQ(pc::cp437_to_unicode(179), U'\u2502');
  EXPECT_EQ(pc::cp437_to_unicode(219), U'\u2588');
  EXPECT_EQ(pc::cp437_to_unicode(255), U'\u00A0');
  EXPECT_EQ(pc::unicode_to_cp437(U' '), 32);
  // The euro sign is not in the code page; -1 lies outside 0 to 255, so it cannot pass for a code.
  EXPECT_EQ(pc::unicode_to_cp437(U'\u20AC'), -1);
}

// Each length's first and last character, as UTF-8 and as the length the output costs.
TEST(Cp437, Utf8AtTheLengthBoundaries) {
  const struct { char32_t c; const char *utf8; } cases[] = {
      {U'A', "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"}, {0x2554, "\xE2\x95\x94"}, {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
  for (const auto &t : cases) {
    // The leading x shows that put_utf8 appends and keeps what the string already holds.
    std::string s = "x";
    pc::put_utf8(s, t.c);
    EXPECT_EQ(s, std::string("x") + t.utf8) << std::hex << static_cast<unsigned>(t.c);
    // Less one for the x: U+2554 leaves s at 4 bytes, so its length is 3.
    EXPECT_EQ(pc::utf8_len(t.c), static_cast<int>(s.size()) - 1) << std::hex << static_cast<unsigned>(t.c);
  }
}
