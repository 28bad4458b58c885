// Terminal input decoder: escape-sequence table with complete/partial/no match, unknown
// sequences ended by their syntax (each byte looked at once, the length bounded), control
// bytes, and UTF-8 to code page 437. A terminal's control strings (its replies: a colour,
// a title, a status), a bracketed paste and a mouse report are read whole and are never
// taken for typed keys.
#include "platform/term/keydecode.h"

#include "platform/machine/cp437.h"

namespace pc {
namespace {

constexpr unsigned char ESC = 0x1B;

bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// The byte after Esc that opens a control string: OSC, DCS, APC, PM, SOS.
bool string_intro(unsigned char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }

constexpr char PASTE_START[] = "\x1b[200~";
constexpr char PASTE_END[] = "\x1b[201~";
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

}  // namespace

keydecoder::keydecoder() {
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
  for (int i = 0; i < 128; ++i) high_[i] = codes[i];
}

keydecoder::match keydecoder::lookup(int *code) const {
  bool prefix = false;
  for (const auto &e : table_) {
    if (e.first == esc_) { *code = e.second; return match::complete; }
    if (e.first.size() > esc_.size() && e.first.compare(0, esc_.size(), esc_) == 0) prefix = true;
  }
  return prefix ? match::partial : match::none;
}

void keydecoder::feed(const unsigned char *p, std::size_t n, std::vector<int> &out) {
  for (std::size_t i = 0; i < n; ++i) byte(p[i], out);
}

void keydecoder::expire(std::vector<int> &out) {
  if (str_ == str::paste || str_ == str::mouse) out.push_back(key::UNKNOWN);
  else if (str_ == str::control) {}
  else if (len_ == 1) out.push_back(27);
  else if (len_ > 1 && !over_) out.push_back(key::UNKNOWN);
  reset();
}

void keydecoder::reset() {
  esc_.clear();
  len_ = 0;
  generic_ = over_ = linux_ = inter_ = false;
  intro_ = 0;
  str_ = str::none;
  s_esc_ = s_c2_ = false;
  s_cont_ = s_left_ = 0;
  s_match_ = 0;
}

void keydecoder::byte(unsigned char b, std::vector<int> &out) {
  if (str_ != str::none) {
    string_byte(b, out);
    return;
  }
  if (u_left_ > 0) {
    if (b >= 0x80 && b <= 0xBF) { utf8_byte(b, out); return; }
    u_left_ = 0;  // a broken character is dropped; b starts afresh
    u_drop_ = false;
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

// Every sequence begun ends as exactly one key: its code in the table, an Alt key's code,
// or UNKNOWN; a sequence longer than any key is UNKNOWN once, however long it goes on.
void keydecoder::escape_byte(unsigned char b, std::vector<int> &out) {
  if (len_ == 1 && b == ESC) {  // Esc pressed twice: the first one is a key
    out.push_back(27);
    return;
  }
  if (len_ == 1 && b >= 0x80) {  // Alt and a non-ASCII character: the character is dropped
    reset();
    out.push_back(key::UNKNOWN);
    if (single_) return;
    u_drop_ = true;
    utf8_byte(b, out);
    return;
  }
  ++len_;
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
  switch (form) {
    case syntax::partial:
      if (len_ > MAX_SEQ && !over_) {
        over_ = true;
        out.push_back(key::UNKNOWN);
        std::string().swap(esc_);
      }
      return;
    case syntax::complete:
      if (!over_ && intro_ == '[') {
        after_csi(out);
        return;
      }
      if (!over_) out.push_back(len_ == 2 ? alt_code(intro_) : key::UNKNOWN);
      reset();
      return;
    case syntax::bad_last:
      if (!over_) out.push_back(key::UNKNOWN);
      reset();
      byte(b, out);
      return;
  }
}

// A CSI sequence not in the table has ended: one unknown key, unless it opens a paste or
// a mouse report, whose bytes then follow.
void keydecoder::after_csi(std::vector<int> &out) {
  if (esc_ == PASTE_START) {
    str_ = str::paste;
    return;
  }
  if (esc_ == MOUSE_X10) {
    str_ = str::mouse;
    s_left_ = 3;
    return;
  }
  out.push_back(key::UNKNOWN);
  reset();
}

// One byte of a control string, a paste or a mouse report. A control string ends at BEL
// or ST (Esc \, or 9Ch that is no part of a UTF-8 character, or U+009C), or is cancelled
// by CAN or SUB; it gives no key, however long it is, and none of it is kept. A paste ends
// at its end sequence and a mouse report after its button and two coordinates (each a
// byte or, in the terminal's UTF-8 form, a two-byte character): each is one unknown key.
void keydecoder::string_byte(unsigned char b, std::vector<int> &out) {
  switch (str_) {
    case str::none: return;
    case str::control:
      if (!single_ && s_cont_ > 0 && b >= 0x80 && b <= 0xBF) {
        if (--s_cont_ == 0 && s_c2_ && b == 0x9C) reset();
        return;
      }
      s_cont_ = 0;
      if (b == ESC) {
        s_esc_ = true;
        return;
      }
      if ((s_esc_ && b == '\\') || b == 0x07 || b == 0x9C || b == 0x18 || b == 0x1A) {
        reset();
        return;
      }
      s_esc_ = false;
      if (!single_ && b >= 0xC2 && b <= 0xF4) {
        s_cont_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        s_c2_ = b == 0xC2;
      }
      return;
    case str::paste:
      if (static_cast<unsigned char>(PASTE_END[s_match_]) == b) {
        if (++s_match_ == sizeof PASTE_END - 1) {
          reset();
          out.push_back(key::UNKNOWN);
        }
        return;
      }
      s_match_ = b == ESC ? 1 : 0;
      return;
    case str::mouse:
      if (s_cont_ > 0) {
        s_cont_ = 0;
        if (b >= 0x80 && b <= 0xBF) {  // the end of a two-byte character
          mouse_char(out);
          return;
        }
        if (mouse_char(out)) {  // the lead byte was a character of its own, and the last
          byte(b, out);
          return;
        }
      }
      if (!single_ && b >= 0xC2 && b <= 0xDF) {
        s_cont_ = 1;
        return;
      }
      mouse_char(out);
      return;
  }
}

// One character of a mouse report has come: true when that was its last.
bool keydecoder::mouse_char(std::vector<int> &out) {
  if (--s_left_ > 0) return false;
  reset();
  out.push_back(key::UNKNOWN);
  return true;
}

void keydecoder::plain_byte(unsigned char b, std::vector<int> &out) {
  if (b == ESC) {
    reset();
    esc_.assign(1, static_cast<char>(ESC));
    len_ = 1;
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
// the code page has none. Invalid bytes and forms are dropped.
void keydecoder::utf8_byte(unsigned char b, std::vector<int> &out) {
  if (u_left_ == 0) {
    if (b >= 0xC2 && b <= 0xDF) { u_ = b & 0x1F; u_left_ = u_len_ = 1; }
    else if (b >= 0xE0 && b <= 0xEF) { u_ = b & 0x0F; u_left_ = u_len_ = 2; }
    else if (b >= 0xF0 && b <= 0xF4) { u_ = b & 0x07; u_left_ = u_len_ = 3; }
    else u_drop_ = false;  // not a lead byte
    return;
  }
  u_ = (u_ << 6) | (b & 0x3F);
  if (--u_left_ > 0) return;
  const bool valid = !(u_len_ == 2 && u_ < 0x800) && !(u_len_ == 3 && u_ < 0x10000) &&
                     u_ <= 0x10FFFF && !(u_ >= 0xD800 && u_ <= 0xDFFF);
  const bool drop = u_drop_;
  u_drop_ = false;
  if (!valid || drop) return;
  // A character that shows as one of the control-code glyphs is not a control key.
  const int c = unicode_to_cp437(u_);
  out.push_back(c >= 0x80 ? c : 255);
}

}  // namespace pc
