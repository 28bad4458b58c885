// Key decoder: terminal byte sequences to program key codes, whole and split at every
// byte, and the Esc timeout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keydecode.h"

namespace {

struct keycase {
  const char *name;
  std::string bytes;
  std::vector<int> keys;
};

// Decodes bytes in one feed, then byte by byte; both must give the same keys.
std::vector<int> decode(const std::string &bytes, bool split) {
  pc::keydecoder d;
  std::vector<int> out;
  if (split) {
    for (char c : bytes) d.feed(std::string(1, c), out);
  } else {
    d.feed(bytes, out);
  }
  d.expire(out);
  return out;
}

constexpr int U = pc::key::UNKNOWN;

const keycase CASES[] = {
    {"letters and digits", "aZ9 ", {'a', 'Z', '9', ' '}},
    {"cursor keys, normal mode", "\x1b[A\x1b[B\x1b[C\x1b[D", {328, 336, 333, 331}},
    {"cursor keys, application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {328, 336, 333, 331}},
    {"home and end forms", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     {327, 335, 327, 335, 327, 335, 327, 335}},
    {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {338, 339, 329, 337}},
    {"F1-F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {315, 316, 317, 318}},
    {"F1-F5 as CSI 11-15", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {315, 316, 317, 318, 319}},
    {"F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {320, 321, 322, 323, 324}},
    {"linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {315, 316, 317, 318, 319}},
    {"enter forms", "\r\n\x1bOM", {13, 13, 13}},
    {"backspace forms", std::string("\x7f\x08"), {8, 8}},
    {"tab, ctrl-c, ctrl-a, ctrl-space", std::string("\t\x03\x01\0", 4), {9, 3, 1, 259}},
    {"lone esc at the end", "\x1b", {27}},
    {"esc esc", "\x1b\x1b", {27, 27}},
    {"F11, F12, Shift-Tab: their DOS codes", "\x1b[23~\x1b[24~\x1b[Z", {pc::key::F11, pc::key::F12, pc::key::SHIFT_TAB}},
    {"keypad in application mode", "\x1bOk\x1bOm\x1bOj\x1bOo\x1bOn\x1bOp\x1bOy\x1bOX", {'+', '-', '*', '/', '.', '0', '9', '='}},
    {"alt and a letter, digit, - or =", "\x1bx\x1bQ\x1bm\x1b" "1\x1b" "9\x1b" "0\x1b-\x1b=",
     {256 + 45, 256 + 16, 256 + 50, 256 + 120, 256 + 128, 256 + 129, 256 + 130, 256 + 131}},
    {"other alt keys", "\x1b\r\x1b;\x1b\x7fq", {U, U, U, 'q'}},
    {"alt with a non-ASCII character", "\x1b\xc3\xa9q", {U, 'q'}},
    {"modified cursor keys", "a\x1b[1;5Ab\x1b[1;2B", {'a', U, 'b', U}},
    {"unknown CSI with intermediates", "\x1b[2 qx\x1b[?25hy", {U, 'x', U, 'y'}},
    {"unknown function and keypad keys", "\x1b[25~\x1b[24;2~\x1bO1z", {U, U, U, 'z'}},
    {"unknown linux form", "\x1b[[Zq", {U, 'q'}},
    {"broken CSI: a control byte ends it and counts", "\x1b[1\x03", {U, 3}},
    {"broken CSI: esc starts a new sequence", "\x1b[1\x1b[A", {U, 328}},
    {"utf-8 in code page 437", "\xc3\xa9\xc3\x9c\xe2\x95\x90\xc2\xa3", {130, 154, 205, 156}},
    {"utf-8 outside code page 437", "\xe2\x82\xac\xf0\x9f\x98\x80", {255, 255}},
    {"utf-8 of a control glyph is not a control key", "\xe2\x98\xba", {255}},
    {"invalid utf-8 dropped", "\xff" "a\xc3" "b\x80\xe0\x80\xaf" "c\xed\xa0\x80" "d", {'a', 'b', 'c', 'd'}},
};

TEST(KeyDecode, SequencesWholeAndSplit) {
  for (const auto &c : CASES) {
    EXPECT_EQ(decode(c.bytes, false), c.keys) << c.name;
    EXPECT_EQ(decode(c.bytes, true), c.keys) << c.name << " (split)";
  }
}

TEST(KeyDecode, PartialWaitsForTimeout) {
  pc::keydecoder d;
  std::vector<int> out;
  d.feed("\x1b", out);
  EXPECT_TRUE(d.pending());
  EXPECT_TRUE(out.empty());
  d.feed("[", out);
  EXPECT_TRUE(d.pending());
  d.feed("B", out);
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(out, std::vector<int>{336});
  out.clear();
  d.feed("\x1b[1", out);  // the rest never comes: one key, nothing typed
  d.expire(out);
  EXPECT_EQ(out, std::vector<int>{U});
  out.clear();
  d.feed("x", out);
  EXPECT_EQ(out, std::vector<int>{'x'});
}

// An endless sequence is one unknown key, whatever its length, and decoding it stays
// linear: two million parameter bytes, fed as a terminal's reads come.
TEST(KeyDecode, EndlessSequenceIsOneUnknownKey) {
  pc::keydecoder d;
  std::vector<int> out;
  d.feed("\x1b[", out);
  const std::string digits(512, '7');
  for (int i = 0; i < 4000; ++i) d.feed(digits, out);
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(out, std::vector<int>{U});
  d.feed("~q", out);
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(out, (std::vector<int>{U, 'q'}));
  out.clear();
  d.feed("\x1b[" + std::string(100, '1'), out);  // the rest never comes: still one key
  d.expire(out);
  d.feed("x", out);
  EXPECT_EQ(out, (std::vector<int>{U, 'x'}));
}

TEST(KeyDecode, TerminfoStringsOverrideAndExtend) {
  pc::keydecoder d;
  d.add("\x1b[Z", 324);  // a terminal's own sequence for a key
  d.add("\x08", 8);
  d.add("x", 1);          // not a key string: ignored
  std::vector<int> out;
  d.feed("\x1b[Z\x08x", out);
  EXPECT_EQ(out, (std::vector<int>{324, 8, 'x'}));
}

}  // namespace
