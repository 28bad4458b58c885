// Terminal input decoder: escape-sequence table with complete/partial/no match, unknown
// sequences ended by their syntax (each byte looked at once, nothing kept past MAX_SEQ),
// control bytes, C1 controls, and UTF-8 to code page 437. A terminal's replies (control
// strings: a colour, a title, a status; the reports of CSI: device attributes, cursor
// position, focus, modes, keyboard flags), a bracketed paste and a mouse report are read
// whole and give no key at all.
//
// How the terminal's bytes are told from a person's. A person types one key per read; a
// terminal sends a reply, or a key's sequence, in one burst, which a slow link may split
// with pauses of any length. So the clock decides one thing only:
//  1. A lone Esc with no byte after it within the wait (the backend's 25 ms) is key 27.
//  2. Whatever else an Esc or a C1 introducer (CSI 9Bh, SS3 8Fh, DCS 90h, SOS 98h,
//     OSC 9Dh, PM 9Eh, APC 9Fh) has begun is ended by its form alone, however long its
//     rest takes: a pause never turns that rest into typed keys. A CSI or SS3 sequence
//     ends at its final byte; a control string at its terminator (BEL, ST, or CAN and SUB
//     that cancel it); a paste at its closing CSI 201 ~; a mouse report after its three
//     characters.
//  3. A read after the pause of rule 1 that holds more than one byte and begins with a
//     byte that follows Esc in a reply or a key ([ ] P _ ^ X O) is that Esc's rest: it is
//     ended by its form as in 2, the Esc having acted already.
//  4. A control string or a paste left open by a pause ends early only for a person: the
//     first read after the pause that holds no terminator and is one key (one byte, one
//     character, or a new sequence from Esc or a C1 introducer) drops it silently and is
//     decoded as typed. So keys typed after Alt+P, Alt+X, Alt+], Alt+_ or Alt+^ (which
//     open a string) are kept, and such an Alt key itself gives nothing.
// What is bounded: memory (a sequence keeps MAX_SEQ bytes, a string or a paste none), the
// work (each byte looked at a fixed number of times), and a string's hold on the keys.
// A sequence cut off by a byte that cannot belong to it (a control byte, Esc) is one
// unknown key, or nothing once it has outlasted a pause.
// In a UTF-8 locale a byte 80h-9Fh that is no part of a character (not valid UTF-8) is
// taken as the C1 control it is raw, as U+0080-U+009F are; in a single-byte locale so is
// a byte the locale leaves as a control.
#include "platform/term/keydecode.h"

#include <algorithm>

#include "platform/machine/cp437.h"

namespace pc {
namespace {

constexpr unsigned char ESC = 0x1B;

bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// The byte after Esc that opens a control string: OSC, DCS, APC, PM, SOS.
bool string_intro(unsigned char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }

// The byte after Esc that begins a reply or a key's sequence (rule 3).
bool rest_intro(unsigned char c) { return string_intro(c) || c == '[' || c == 'O'; }

constexpr char PASTE_START[] = "\x1b[200~";
constexpr char PASTE_END[] = "201~";  // after a CSI
constexpr char MOUSE_X10[] = "\x1b[M";

// Alt and a key: the scan code that DOS gives with 0 for Alt and a letter, digit, - or =;
// UNKNOWN for any other.
int alt_code(unsigned char c) {
  static const char *const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const int first[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i]; ++i)
      if (rows[r][i] == c) return 256 + first[r] + i;
  if (c >= '1' && c <= '9') return 256 + 120 + (c - '1');
  if (c == '0') return 256 + 129;
  if (c == '-') return 256 + 130;
  if (c == '=') return 256 + 131;
  return key::UNKNOWN;
}

// How many continuation bytes a UTF-8 lead byte announces; 0: not a lead byte.
int utf8_tail(unsigned char b) { return b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0; }

// xterm's F3 with a modifier, CSI 1 ; m R: a key, where any other CSI ... R is a cursor
// position report.
bool modified_f3(const std::string &params) {
  if (params.size() < 3 || params.size() > 4 || params.compare(0, 2, "1;") != 0) return false;
  if (!std::all_of(params.begin() + 2, params.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const int m = std::stoi(params.substr(2));
  return m >= 2 && m <= 16;
}

}  // namespace

keydecoder::keydecoder() {
  std::fill(std::begin(c1_), std::end(c1_), true);
  const std::string csi = "\x1b[", ss3 = "\x1bO";
  const struct { const char *tail; int code; } defaults[] = {
      {"A", key::UP},    {"B", key::DOWN},  {"C", key::RIGHT}, {"D", key::LEFT},
      {"H", key::HOME},  {"F", key::END}};
  for (const auto &d : defaults) {
    add(csi + d.tail, d.code);
    add(ss3 + d.tail, d.code);
  }
  const struct { const char *seq; int code; } csi_keys[] = {
      {"1~", key::HOME}, {"4~", key::END},  {"7~", key::HOME}, {"8~", key::END},
      {"2~", key::INS},  {"3~", key::DEL},  {"5~", key::PGUP}, {"6~", key::PGDN},
      {"11~", key::F1}, {"12~", key::F2}, {"13~", key::F3}, {"14~", key::F4}, {"15~", key::F5},
      {"17~", key::F6}, {"18~", key::F7}, {"19~", key::F8}, {"20~", key::F9}, {"21~", key::F10},
      {"[A", key::F1},  {"[B", key::F2},  {"[C", key::F3},  {"[D", key::F4},  {"[E", key::F5}};
  for (const auto &k : csi_keys) add(csi + k.seq, k.code);
  add(ss3 + "P", key::F1);
  add(ss3 + "Q", key::F2);
  add(ss3 + "R", key::F3);
  add(ss3 + "S", key::F4);
  add(ss3 + "M", 13);  // keypad Enter
  add(csi + "23~", key::F11);
  add(csi + "24~", key::F12);
  add(csi + "Z", key::SHIFT_TAB);
  // The keypad in application mode gives the characters on its keys, as on the PC.
  const std::string keypad = "*+,-./0123456789";
  for (std::size_t i = 0; i < keypad.size(); ++i)
    add(ss3 + static_cast<char>('j' + i), static_cast<unsigned char>(keypad[i]));
  add(ss3 + "X", '=');
}

void keydecoder::add(const std::string &seq, int code) {
  const bool escape = seq.size() >= 2 && seq.size() <= MAX_SEQ && static_cast<unsigned char>(seq[0]) == ESC;
  const bool control = seq.size() == 1 && static_cast<unsigned char>(seq[0]) != ESC &&
                       (static_cast<unsigned char>(seq[0]) < 0x20 || seq[0] == 0x7F);
  if (!escape && !control) return;
  for (auto &e : table_)
    if (e.first == seq) { e.second = code; return; }
  table_.emplace_back(seq, code);
}

void keydecoder::single_byte(const int (&codes)[128]) {
  single_ = true;
  for (int i = 0; i < 128; ++i) {
    const bool control = i < 32 && codes[i] == C1;
    if (i < 32) c1_[i] = control;
    high_[i] = control ? -1 : codes[i];
  }
}

keydecoder::match keydecoder::lookup(int *code) const {
  bool prefix = false;
  for (const auto &e : table_) {
    if (e.first == esc_) { *code = e.second; return match::complete; }
    if (e.first.size() > esc_.size() && e.first.compare(0, esc_.size(), esc_) == 0) prefix = true;
  }
  return prefix ? match::partial : match::none;
}

bool keydecoder::pending() const {
  return !paused_ && (len_ > 0 || str_ != str::none || (u_left_ > 0 && u_alt_));
}

void keydecoder::feed(const unsigned char *p, std::size_t n, std::vector<int> &out) {
  if (n == 0) return;
  after_pause(p, n);
  for (std::size_t i = 0; i < n; ++i) byte(p[i], out);
}

// The first read after a pause: the rest of the Esc just given as a key (rule 3), or a
// person's key that ends a string left open (rule 4).
void keydecoder::after_pause(const unsigned char *p, std::size_t n) {
  if (esc_given_ && n >= 2 && rest_intro(p[0])) {
    reset();
    esc_.assign(1, static_cast<char>(ESC));
    len_ = 1;
    resumed_ = true;
  } else if (paused_ && (str_ == str::control || str_ == str::paste)) {
    strscan ahead = sc_;
    bool ends = false;
    for (std::size_t i = 0; i < n && !ends; ++i) ends = scan(ahead, p[i]);
    if (!ends && one_key(p, n)) reset();
  }
  esc_given_ = paused_ = false;
}

// A read that a person's one key makes: one byte, one UTF-8 character, or the start of a
// new sequence.
bool keydecoder::one_key(const unsigned char *p, std::size_t n) const {
  if (n == 1 || p[0] == ESC || is_c1(p[0])) return true;
  if (single_) return false;
  const int tail = utf8_tail(p[0]);
  if (p[0] == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F) return true;  // a C1 control as U+0080-U+009F
  return tail > 0 && n == static_cast<std::size_t>(tail) + 1;
}

void keydecoder::expire(std::vector<int> &out) {
  if (paused_) return;
  if (u_left_ > 0 && u_alt_) {  // Alt and a character cut short
    u_left_ = 0;
    u_alt_ = false;
    out.push_back(key::UNKNOWN);
  }
  if (str_ == str::none && len_ == 1) {
    out.push_back(27);
    reset();
    esc_given_ = true;
    return;
  }
  if (len_ > 0 || str_ != str::none) paused_ = resumed_ = true;
}

void keydecoder::reset() {
  esc_.clear();
  len_ = 0;
  generic_ = over_ = linux_ = inter_ = resumed_ = false;
  intro_ = final_ = 0;
  str_ = str::none;
  sc_ = strscan{};
  m_cont_ = m_left_ = 0;
}

bool keydecoder::is_c1(unsigned char b) const { return b >= 0x80 && b <= 0x9F && c1_[b - 0x80]; }

void keydecoder::byte(unsigned char b, std::vector<int> &out) {
  if (str_ != str::none) {
    string_byte(b, out);
    return;
  }
  if (u_left_ > 0) {
    if (b >= 0x80 && b <= 0xBF) { utf8_byte(b, out); return; }
    u_left_ = 0;  // a broken character is dropped; b starts afresh
    if (u_alt_) out.push_back(key::UNKNOWN);
    u_alt_ = false;
  }
  if (len_ > 0) escape_byte(b, out);
  else plain_byte(b, out);
}

// Where a sequence that is not in the table ends, by its form, from the state the bytes
// before b left: CSI with parameter, intermediate and final bytes; SS3 and one character;
// the linux console's CSI [ and one character; otherwise Esc and one character (an Alt
// key). bad_last: b cannot belong to the sequence.
keydecoder::syntax keydecoder::step(unsigned char b) {
  if (len_ == 2) {
    intro_ = b;
    return b == 'O' || b == '[' ? syntax::partial : syntax::complete;
  }
  if (intro_ == 'O') return printable(b) ? syntax::complete : syntax::bad_last;
  if (len_ == 3 && b == '[') {
    linux_ = true;
    return syntax::partial;
  }
  if (linux_) return printable(b) ? syntax::complete : syntax::bad_last;
  if (!inter_ && b >= 0x30 && b <= 0x3F) return syntax::partial;
  if (b >= 0x20 && b <= 0x2F) {
    inter_ = true;
    return syntax::partial;
  }
  if (b >= 0x40 && b <= 0x7E) return syntax::complete;
  return syntax::bad_last;
}

// Every sequence begun ends as at most one key: its code in the table, an Alt key's code,
// UNKNOWN, or nothing for a reply, a paste or a mouse report.
void keydecoder::escape_byte(unsigned char b, std::vector<int> &out) {
  if (len_ == 1 && b == ESC) {  // Esc pressed twice: the first one is a key
    out.push_back(27);
    return;
  }
  if (len_ == 1 && b >= 0x80) {
    escape_high(b, out);
    return;
  }
  ++len_;
  if (len_ > MAX_SEQ) over_ = generic_ = true;
  if (!over_) esc_ += static_cast<char>(b);
  const syntax form = step(b);
  if (!generic_) {
    int code = 0;
    switch (lookup(&code)) {
      case match::complete: out.push_back(code); reset(); return;
      case match::partial: return;
      case match::none: generic_ = true; break;
    }
  }
  if (len_ == 2 && string_intro(b)) {  // no key of the table: a control string begins
    str_ = str::control;
    return;
  }
  by_syntax(form, b, out);
}

// A sequence that no key of the table is, as its syntax (form, with its last byte b) goes
// on or ends: a CSI sequence by its parameters, an Alt key, an unknown key; a byte that
// cannot be in it ends it as an unknown key and is read again on its own.
void keydecoder::by_syntax(syntax form, unsigned char b, std::vector<int> &out) {
  switch (form) {
    case syntax::partial: return;
    case syntax::complete:
      if (intro_ == '[' && !linux_) {
        final_ = b;
        after_csi(out);
        return;
      }
      out.push_back(len_ == 2 ? alt_code(intro_) : key::UNKNOWN);
      reset();
      return;
    case syntax::bad_last:
      if (!resumed_) out.push_back(key::UNKNOWN);
      reset();
      byte(b, out);
      return;
  }
}

// Esc and a byte from 80h: a C1 control after a lone Esc (the Esc is a key), else Alt and
// a non-ASCII character, one unknown key whose character is dropped. In UTF-8 that is
// known once the character is whole.
void keydecoder::escape_high(unsigned char b, std::vector<int> &out) {
  reset();
  if (is_c1(b)) {
    out.push_back(27);
    c1(b, out);
    return;
  }
  if (single_) {
    out.push_back(key::UNKNOWN);
    return;
  }
  u_alt_ = true;
  utf8_byte(b, out);
  if (u_left_ == 0 && u_alt_) {  // not a lead byte
    u_alt_ = false;
    out.push_back(key::UNKNOWN);
  }
}

// A CSI sequence not in the table has ended: a paste or a mouse report begins, a reply
// ends silently, and any other is a key with no code of DOS's.
void keydecoder::after_csi(std::vector<int> &out) {
  if (!over_ && esc_ == PASTE_START) {
    str_ = str::paste;
    sc_.paste = true;
    return;
  }
  if (!over_ && esc_ == MOUSE_X10) {
    str_ = str::mouse;
    m_left_ = 3;
    return;
  }
  if (!reply()) out.push_back(key::UNKNOWN);
  reset();
}

// The CSI sequence just ended is what a terminal reports, no key: with a private marker
// (device attributes, private mode reports, kitty's keyboard flags, SGR mouse reports),
// focus in and out, a cursor position report, an ANSI mode report (DECRPM), a device
// status, window or terminal parameter report, an urxvt mouse report, a paste's end.
bool keydecoder::reply() const {
  const unsigned char marker = esc_.size() > 2 ? static_cast<unsigned char>(esc_[2]) : 0;
  if (marker >= 0x3C && marker <= 0x3F) return true;
  const std::string params = over_ ? std::string() : esc_.substr(2, esc_.size() - 3);
  switch (final_) {
    case 'I': case 'O': return !over_ && params.empty();
    case 'R': return !modified_f3(params);
    case 'y': return !over_ && esc_.size() >= 4 && esc_[esc_.size() - 2] == '$';
    case 'c': case 'n': case 't': case 'x': case 'M': return true;
    case '~': return !over_ && params == "201";
    default: return false;
  }
}

// One byte of a control string, a paste or a mouse report; none of them is kept and none
// gives a key. A mouse report ends after its button and two coordinates, each a byte or,
// in the terminal's UTF-8 form, a two-byte character.
void keydecoder::string_byte(unsigned char b, std::vector<int> &out) {
  switch (str_) {
    case str::none: return;
    case str::control:
    case str::paste:
      if (scan(sc_, b)) reset();
      return;
    case str::mouse:
      if (m_cont_ > 0) {
        m_cont_ = 0;
        if (b >= 0x80 && b <= 0xBF) {  // the end of a two-byte character
          mouse_char();
          return;
        }
        mouse_char();  // the lead byte was a character of its own
        if (str_ == str::none) {  // and the last
          byte(b, out);
          return;
        }
      }
      if (!single_ && b >= 0xC2 && b <= 0xDF) {
        m_cont_ = 1;
        return;
      }
      mouse_char();
      return;
  }
}

// One character of a mouse report has come.
void keydecoder::mouse_char() {
  if (--m_left_ <= 0) reset();
}

// One byte of a control string or a paste: true when it is the last. A control string
// ends at BEL or ST (Esc \, or the C1 control 9Ch) or is cancelled by CAN or SUB; a paste
// ends at CSI 201 ~ (after Esc [ or the C1 CSI). A byte inside a UTF-8 character is no
// control; U+0080-U+009F are C1 controls.
bool keydecoder::scan(strscan &s, unsigned char b) const {
  int c1 = -1;
  if (!single_ && s.cont > 0 && b >= 0x80 && b <= 0xBF) {
    if (--s.cont > 0 || !s.c2 || b > 0x9F) return false;
    c1 = b;
  } else {
    s.cont = single_ ? 0 : utf8_tail(b);
    s.c2 = b == 0xC2;
    if (s.cont == 0 && is_c1(b)) c1 = b;
  }
  const bool esc = s.esc;
  s.esc = c1 < 0 && b == ESC;
  if (!s.paste)
    return c1 == 0x9C || (c1 < 0 && ((esc && b == '\\') || b == 0x07 || b == 0x18 || b == 0x1A));
  if (c1 == 0x9B || (esc && b == '[')) {
    s.csi = 0;
    return false;
  }
  if (s.csi >= 0 && c1 < 0 && b == static_cast<unsigned char>(PASTE_END[s.csi])) return ++s.csi == 4;
  s.csi = -1;
  return false;
}

// A C1 control outside any sequence: an introducer begins what its 7-bit form begins
// (CSI 9Bh as Esc [, SS3 8Fh as Esc O, DCS, SOS, OSC, PM, APC their strings); any other
// (an ST without a string, NEL, ...) nobody typed, and gives nothing.
void keydecoder::c1(unsigned char c, std::vector<int> &out) {
  const unsigned char seven = static_cast<unsigned char>(c - 0x40);
  if (c != 0x9B && c != 0x8F && !string_intro(seven)) return;
  reset();
  esc_.assign(1, static_cast<char>(ESC));
  len_ = 1;
  escape_byte(seven, out);
}

void keydecoder::plain_byte(unsigned char b, std::vector<int> &out) {
  if (b == ESC) {
    reset();
    esc_.assign(1, static_cast<char>(ESC));
    len_ = 1;
    return;
  }
  if (is_c1(b)) {  // raw, or in UTF-8 a byte outside any character
    c1(b, out);
    return;
  }
  if (b >= 0x80 && single_) {
    // As for UTF-8: a character that shows as a control-code glyph is no control key.
    const int c = high_[b - 0x80];
    if (c >= 0) out.push_back(c >= 0x80 ? c : 255);
    return;
  }
  if (b >= 0x80) { utf8_byte(b, out); return; }
  for (const auto &e : table_)
    if (e.first.size() == 1 && static_cast<unsigned char>(e.first[0]) == b) {
      out.push_back(e.second);
      return;
    }
  switch (b) {
    case 0: out.push_back(key::CTRL_SPACE); break;
    case 0x7F: out.push_back(8); break;
    case '\n': out.push_back(13); break;
    default: out.push_back(b); break;
  }
}

// Assembles one UTF-8 character; a character gives its code-page-437 code, or 255 when
// the code page has none; U+0080-U+009F are the C1 controls. Invalid bytes and forms are
// dropped. A character right after Esc is an Alt key (UNKNOWN), or a C1 control after a
// lone Esc.
void keydecoder::utf8_byte(unsigned char b, std::vector<int> &out) {
  if (u_left_ == 0) {
    u_left_ = u_len_ = utf8_tail(b);
    u_ = b & (u_len_ == 1 ? 0x1F : u_len_ == 2 ? 0x0F : 0x07);
    return;
  }
  u_ = (u_ << 6) | (b & 0x3F);
  if (--u_left_ > 0) return;
  const bool valid = !(u_len_ == 2 && u_ < 0x800) && !(u_len_ == 3 && u_ < 0x10000) &&
                     u_ <= 0x10FFFF && !(u_ >= 0xD800 && u_ <= 0xDFFF);
  const bool alt = u_alt_;
  u_alt_ = false;
  const bool control = valid && u_ >= 0x80 && u_ <= 0x9F;
  if (alt) out.push_back(control ? 27 : key::UNKNOWN);
  if (control) return c1(static_cast<unsigned char>(u_), out);
  if (!valid || alt) return;
  // A character that shows as one of the control-code glyphs is not a control key.
  const int c = unicode_to_cp437(u_);
  out.push_back(c >= 0x80 ? c : 255);
}

}  // namespace pc
