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
    {"unknown CSI with intermediates; one with a private marker is no key", "\x1b[2 qx\x1b[?25hy", {U, 'x', 'y'}},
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
    {"bracketed paste and mouse reports: no key", "\x1b[200~dds\x1b[20\x1b[201~q\x1b[M !!a\x1b[M \xc3\x80!b\x1b[<0;10;5Mc\x1b[M \xc3!d",
     {'q', 'a', 'b', 'c', 'd'}},
    {"keys that look like reports are still keys", "\x1b[1;5A\x1b[1;2R\x1b[97;5u\x1b[27;5;97~\x1b[1;2P", {U, U, U, U, U}},
    {"a C1 control that begins nothing gives nothing", "\x85" "a\xc2\x84" "b\x9c" "c", {'a', 'b', 'c'}},
    {"8-bit CSI and SS3 keys", "\x9b" "A\xc2\x9b" "B\x8f" "P\xc2\x8f" "S\x9b" "3~", {UP, DOWN, F1, F4, DEL}},
    {"esc and then a C1 introducer: the esc is a key", "\x1b\x9b" "A\x1b\xc2\x9d" "0;x\x07q", {27, UP, 27, 'q'}},
    {"a letter of code page 437 that holds 9Bh is a letter", "\xc2\xa2\xe2\x9b\x84", {155, 255}},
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
  d.feed("\x1b[1", out);  // a slow link: the rest comes after the wait, and ends it
  d.expire(out);
  EXPECT_FALSE(d.pending());
  EXPECT_TRUE(out.empty());
  d.feed("5~", out);
  EXPECT_EQ(out, std::vector<int>{F5});
}

// An endless sequence is one unknown key, whatever its length, and decoding it stays
// linear: two million parameter bytes, fed as a terminal's reads come. A long one with a
// private marker is a report (a device's attributes): no key.
TEST(KeyDecode, EndlessSequenceIsOneUnknownKey) {
  pc::keydecoder d;
  std::vector<int> out;
  d.feed("\x1b[", out);
  const std::string digits(512, '7');
  for (int i = 0; i < 4000; ++i) d.feed(digits, out);
  EXPECT_TRUE(d.pending());
  EXPECT_TRUE(out.empty());
  d.feed("~q", out);
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(out, (std::vector<int>{U, 'q'}));
  out.clear();
  d.feed("\x1b[?" + std::string(100, '1'), out);
  d.expire(out);
  d.feed("c", out);  // after a pause: its final byte still ends it
  d.feed("x", out);
  EXPECT_EQ(out, std::vector<int>{'x'});
}

// A control string gives no key however long it runs, in one read or many. One that stops
// short holds the keys only until a person's key comes after a pause.
TEST(KeyDecode, LongAndUnterminatedStringsGiveNoKeys) {
  pc::keydecoder d;
  std::vector<int> out;
  d.feed("\x1b]11;", out);
  const std::string chunk(4096, 'd');
  for (int i = 0; i < 13; ++i) {
    d.feed(chunk, out);
    if (i % 4 == 0) d.expire(out);  // pauses inside: a read of many bytes is still its body
  }
  EXPECT_TRUE(out.empty());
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
  for (int i = 0; i < 128; ++i) codes[i] = i < 32 ? pc::keydecoder::C1 : 255;
  codes[0xE9 - 0x80] = 130;  // é
  codes[0xB6 - 0x80] = 0x14;  // ¶: a control-code glyph
  codes[0xAA - 0x80] = -1;
  pc::keydecoder d;
  d.single_byte(codes);
  std::vector<int> out;
  d.feed("\xe9\xb6\xaa\xa4\x1b\xe9q\x1b]0;\xc2\x9c", out);
  d.feed("a", out);
  EXPECT_EQ(out, (std::vector<int>{130, 255, 255, U, 'q', 'a'}));
  // Where the locale gives 80h-9Fh characters of its own (code page 1252: œ at 9Ch), they
  // are letters, and end no string.
  codes[0x9C - 0x80] = 255;
  pc::keydecoder w;
  w.single_byte(codes);
  out.clear();
  w.feed("\x9c\x1b]0;\x9c\x07q", out);
  EXPECT_EQ(out, (std::vector<int>{255, 'q'}));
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

// What terminals send that nobody typed, in the 7-bit form: replies to a program's
// questions (this one's or another's), a paste, mouse reports.
const std::pair<const char *, std::string> REPLIES[] = {
    {"colour, BEL", "\x1b]11;rgb:dddd/d0d0/0000\x07"},
    {"colour, ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"},
    {"title", "\x1b]lnew title n\x1b\\"},
    {"DECRQSS", "\x1bP1$r0;1m\x1b\\"},
    {"XTVERSION", "\x1bP>|xterm(379)\x1b\\"},
    {"kitty graphics", "\x1b_Gi=1;OK\x1b\\"},
    {"PM", "\x1b^pm\x1b\\"},
    {"SOS", "\x1bXsos\x1b\\"},
    {"DA1", "\x1b[?62;22c"},
    {"DA1, longer than any key", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"},
    {"DA2", "\x1b[>41;379;0c"},
    {"focus in", "\x1b[I"},
    {"focus out", "\x1b[O"},
    {"cursor position", "\x1b[12;40R"},
    {"kitty keyboard flags", "\x1b[?1u"},
    {"DECRPM", "\x1b[?2004;2$y"},
    {"DECRPM, ANSI mode", "\x1b[4;2$y"},
    {"device status", "\x1b[0n"},
    {"window size", "\x1b[8;25;80t"},
    {"bracketed paste", "\x1b[200~ddd\x1b[201~"},
    {"SGR mouse press", "\x1b[<0;10;5M"},
    {"SGR mouse release", "\x1b[<0;10;5m"},
    {"X10 mouse", "\x1b[M !!"},
    {"urxvt mouse", "\x1b[32;10;5M"},
};

// The same bytes with C1 controls for their introducers and ST: raw bytes (utf8 false) or
// U+0080-U+009F in UTF-8.
std::string eight_bit(const std::string &s, bool utf8) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    if (s[i] != '\x1b' || !(next == '[' || next == ']' || next == 'P' || next == '_' || next == '^' || next == 'X' || next == '\\')) {
      r += s[i];
      continue;
    }
    if (utf8) r += '\xc2';
    r += static_cast<char>(next == '\\' ? 0x9c : next + 0x40);
    ++i;
  }
  return r;
}

// A Latin-1 terminal's decoder: 80h-9Fh are C1 controls, the rest letters.
pc::keydecoder latin1() {
  int codes[128];
  for (int i = 0; i < 128; ++i) codes[i] = i < 32 ? pc::keydecoder::C1 : 255;
  pc::keydecoder d;
  d.single_byte(codes);
  return d;
}

// Reads as they come: each piece is one read, and between pieces the wait runs out (a
// slow link's pause: 30, 100 or 300 ms are one pause to the decoder). Then a person's key.
std::vector<int> reads(pc::keydecoder d, const std::vector<std::string> &pieces) {
  std::vector<int> out;
  for (const auto &p : pieces) {
    d.feed(p, out);
    d.expire(out);
  }
  d.feed("q", out);
  return out;
}

// Every reply in its three forms, whole, byte by byte, and split at every byte by a
// pause, gives no key; only a lone Esc cut off from its rest acts, as Esc.
TEST(KeyDecode, RepliesWholeAndSplitGiveNoKeys) {
  const std::vector<int> just_q{'q'}, esc_q{27, 'q'};
  for (const auto &[name, bytes] : REPLIES) {
    struct form { const char *what; std::string bytes; bool latin1; };
    const form forms[] = {{"7-bit", bytes, false}, {"7-bit, Latin-1", bytes, true},
                          {"C1 in UTF-8", eight_bit(bytes, true), false},
                          {"raw C1", eight_bit(bytes, false), true},
                          {"raw C1 in a UTF-8 locale", eight_bit(bytes, false), false}};
    for (const auto &f : forms) {
      SCOPED_TRACE(std::string(name) + ", " + f.what);
      const pc::keydecoder d = f.latin1 ? latin1() : pc::keydecoder();
      EXPECT_EQ(reads(d, {f.bytes}), just_q);
      pc::keydecoder bytewise = d;
      std::vector<int> out;
      for (char c : f.bytes) bytewise.feed(std::string(1, c), out);
      bytewise.feed("q", out);
      EXPECT_EQ(out, just_q) << "byte by byte";
      for (std::size_t k = 1; k < f.bytes.size(); ++k)
        EXPECT_EQ(reads(d, {f.bytes.substr(0, k), f.bytes.substr(k)}), k == 1 && f.bytes[0] == '\x1b' ? esc_q : just_q)
            << "split after " << k;
    }
  }
}

// A person's keys after a pause: after an Alt key that opens a string, after a lone Esc,
// after a sequence left unfinished; and a key's sequence split by a slow link.
TEST(KeyDecode, KeysAfterAPause) {
  const struct { const char *name; std::vector<std::string> reads; std::vector<int> keys; } cases[] = {
      {"Alt+P, Alt+X, Alt+], Alt+_, Alt+^ and a letter", {"\x1bP", "a", "\x1bX", "b", "\x1b]", "c", "\x1b_", "d", "\x1b^", "e"},
       {'a', 'b', 'c', 'd', 'e'}},
      {"Alt+P and keys", {"\x1bP", "\x1b[A", "\xc3\xa9", "\r"}, {UP, 130, 13}},
      {"a string left open, then a person's key", {"\x1b]11;rgb:dd", "x", "y"}, {'x', 'y'}},
      {"a paste left open, then a person's key", {"\x1b[200~abc", "\x1b", "\x1bOB"}, {27, DOWN}},
      {"Esc, then letters", {"\x1b", "x"}, {27, 'x'}},
      {"Esc, then a key's rest", {"\x1b", "[A", "\x1b", "OB"}, {27, UP, 27, DOWN}},
      {"a key split after its introducer", {"\x1b[", "A", "\x9b", "B", "\xc2\x8f", "P"}, {UP, DOWN, F1}},
      {"an unknown key split", {"\x1b[1;5", "A"}, {U}},
      {"a report cut off, then keys", {"\x1b[?6", "\x1b[B", "z"}, {DOWN, 'z'}},
  };
  for (const auto &c : cases) {
    pc::keydecoder d;
    std::vector<int> out;
    for (const auto &r : c.reads) {
      d.feed(r, out);
      d.expire(out);
    }
    EXPECT_EQ(out, c.keys) << c.name;
  }
}

}  // namespace
