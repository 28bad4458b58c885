// Code page 437 to Unicode and back.
#include <gtest/gtest.h>

#include "cp437.h"

TEST(Cp437, RoundTripAndSpotChecks) {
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
  EXPECT_EQ(pc::unicode_to_cp437(U'\u20AC'), -1);
}
