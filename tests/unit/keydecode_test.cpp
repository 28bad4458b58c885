// Key decoder: terminal byte sequences to program key codes, whole and split at every
// byte, and the Esc timeout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/term/keydecode.h"

namespace {

using namespace pc::key;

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
    {"cursor keys, normal mode", "\x1b[A\x1b[B\x1b[C\x1b[D", {UP, DOWN, RIGHT, LEFT}},
    {"cursor keys, application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {UP, DOWN, RIGHT, LEFT}},
    {"home and end forms", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     {HOME, END, HOME, END, HOME, END, HOME, END}},
    {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {INS, DEL, PGUP, PGDN}},
    {"F1-F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {F1, F2, F3, F4}},
    {"F1-F5 as CSI 11-15", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {F1, F2, F3, F4, F5}},
    {"F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {F6, F7, F8, F9, F10}},
    {"linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {F1, F2, F3, F4, F5}},
    {"enter forms", "\r\n\x1bOM", {13, 13, 13}},
    {"backspace forms", std::string("\x7f\x08"), {8, 8}},
    {"tab, ctrl-c, ctrl-a, ctrl-space", std::string("\t\x03\x01\0", 4), {9, 3, 1, CTRL_SPACE}},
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
    {"broken CSI: esc starts a new sequence", "\x1b[1\x1b[A", {U, UP}},
    {"utf-8 in code page 437", "\xc3\xa9\xc3\x9c\xe2\x95\x90\xc2\xa3", {130, 154, 205, 156}},
    {"utf-8 outside code page 437", "\xe2\x82\xac\xf0\x9f\x98\x80", {255, 255}},
    {"utf-8 of a control glyph is not a control key", "\xe2\x98\xba", {255}},
    // What a terminal sends that nobody typed.
    {"colour reply ended by BEL", "a\x1b]11;rgb:dddd/d0d0/0000\x07" "b", {'a', 'b'}},
    {"colour reply ended by ST", "\x1b]11;rgb:dddd/d0d0/0000\x1b\\" "d", {'d'}},
    {"DCS, APC, PM and SOS", "\x1bP1$r0m\x1b\\\x1b_Gi=1;OK\x1b\\\x1b^pm\x07\x1bXsos\x1b\\q", {'q'}},
    {"ST as 9Ch and as U+009C", "\x1b]0;t\x9c" "a\x1b]0;t\xc2\x9c" "b", {'a', 'b'}},
    {"9Ch inside a UTF-8 character ends nothing", "\x1b]0;\xd0\x9c\x07q", {'q'}},
    {"CAN cancels a string", "\x1b]0;x\x18q", {'q'}},
    {"an escape sequence inside a string is part of it", "\x1b]0;\x1b[Ad\x1b\x1b\\q", {'q'}},
    {"bracketed paste: one unknown key", "\x1b[200~dds\x1b[20\x1b[201~q", {U, 'q'}},
    {"mouse reports: one unknown key each", "\x1b[M !!a\x1b[M \xc3\x80!b\x1b[<0;10;5Mc\x1b[M \xc3!d",
     {U, 'a', U, 'b', U, 'c', U, 'd'}},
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
  EXPECT_EQ(out, std::vector<int>{DOWN});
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

// A control string gives no key however long it runs; past the bound its rest is skipped
// up to the terminator. One that stops short ends silently when no more bytes come.
TEST(KeyDecode, LongAndUnterminatedStringsGiveNoKeys) {
  pc::keydecoder d;
  std::vector<int> out;
  d.feed("\x1b]11;", out);
  const std::string chunk(4096, 'd');
  for (int i = 0; i < 13; ++i) d.feed(chunk, out);
  EXPECT_TRUE(d.pending());
  EXPECT_TRUE(d.in_string());
  d.feed("\x07q", out);
  EXPECT_EQ(out, std::vector<int>{'q'});
  out.clear();
  d.feed("\x1bP" + std::string(100, 's'), out);
  d.expire(out);
  EXPECT_TRUE(out.empty());
  d.feed("s", out);
  EXPECT_EQ(out, std::vector<int>{'s'});
}

// A terminal of single-byte characters (Latin-1 here): each byte from 80h is a character;
// one the locale lacks is dropped, as broken UTF-8 is.
TEST(KeyDecode, SingleByteCharacters) {
  int codes[128];
  for (int i = 0; i < 128; ++i) codes[i] = 255;
  codes[0xE9 - 0x80] = 130;  // é
  codes[0xB6 - 0x80] = 0x14;  // ¶: a control-code glyph
  codes[0x81 - 0x80] = -1;
  pc::keydecoder d;
  d.single_byte(codes);
  std::vector<int> out;
  d.feed("\xe9\xb6\x81\xa4\x1b\xe9q\x1b]0;\xc2\x9c", out);
  d.feed("a", out);
  EXPECT_EQ(out, (std::vector<int>{130, 255, 255, U, 'q', 'a'}));
}

TEST(KeyDecode, TerminfoStringsOverrideAndExtend) {
  pc::keydecoder d;
  d.add("\x1b[Z", F10);  // a terminal's own sequence for a key
  d.add("\x08", 8);
  d.add("x", 1);          // not a key string: ignored
  d.add("\x1bP", F1);     // a key's string that begins as a control string would
  std::vector<int> out;
  d.feed("\x1b[Z\x08x\x1bPq", out);
  EXPECT_EQ(out, (std::vector<int>{F10, 8, 'x', F1, 'q'}));
}

}  // namespace
