// Terminal input decoder: escape-sequence table with complete/partial/no match, skipping
// of unknown sequences by their syntax, control bytes, and UTF-8 to code page 437.
#include "keydecode.h"

#include "cp437.h"

namespace pc {
namespace {

constexpr unsigned char ESC = 0x1B;

bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

enum class syntax { partial, complete, bad_last };

// Where an escape sequence that is not in the table ends, by its form: CSI with
// parameter, intermediate and final bytes; SS3 and one character; the linux console's
// CSI [ and one character; otherwise Esc and one character (an Alt key). bad_last: the
// last byte cannot belong to the sequence.
syntax classify(const std::string &s) {
  const std::size_t n = s.size();
  if (n < 2) return syntax::partial;
  const auto c1 = static_cast<unsigned char>(s[1]);
  if (c1 == 'O') {
    if (n == 2) return syntax::partial;
    return printable(static_cast<unsigned char>(s[2])) ? syntax::complete : syntax::bad_last;
  }
  if (c1 != '[') return syntax::complete;
  if (n == 2) return syntax::partial;
  if (s[2] == '[') {
    if (n == 3) return syntax::partial;
    return printable(static_cast<unsigned char>(s[3])) ? syntax::complete : syntax::bad_last;
  }
  bool params = true;
  for (std::size_t i = 2; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (params && c >= 0x30 && c <= 0x3F) continue;
    if (c >= 0x20 && c <= 0x2F) { params = false; continue; }
    if (c >= 0x40 && c <= 0x7E) return syntax::complete;
    return syntax::bad_last;
  }
  return syntax::partial;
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
      {"11~", 315}, {"12~", 316}, {"13~", 317}, {"14~", 318}, {"15~", 319},
      {"17~", 320}, {"18~", 321}, {"19~", 322}, {"20~", 323}, {"21~", 324},
      {"[A", 315},  {"[B", 316},  {"[C", 317},  {"[D", 318},  {"[E", 319}};
  for (const auto &k : csi_keys) add(csi + k.seq, k.code);
  add(ss3 + "P", 315);
  add(ss3 + "Q", 316);
  add(ss3 + "R", 317);
  add(ss3 + "S", 318);
  add(ss3 + "M", 13);  // keypad Enter
}

void keydecoder::add(const std::string &seq, int code) {
  const bool escape = seq.size() >= 2 && static_cast<unsigned char>(seq[0]) == ESC;
  const bool control = seq.size() == 1 && static_cast<unsigned char>(seq[0]) != ESC &&
                       (static_cast<unsigned char>(seq[0]) < 0x20 || seq[0] == 0x7F);
  if (!escape && !control) return;
  for (auto &e : table_)
    if (e.first == seq) { e.second = code; return; }
  table_.emplace_back(seq, code);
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
  if (esc_.size() == 1) out.push_back(27);
  esc_.clear();
  generic_ = false;
}

void keydecoder::byte(unsigned char b, std::vector<int> &out) {
  if (u_left_ > 0) {
    if (b >= 0x80 && b <= 0xBF) { utf8_byte(b, out); return; }
    u_left_ = 0;  // a broken character is dropped; b starts afresh
    u_drop_ = false;
  }
  if (!esc_.empty()) escape_byte(b, out);
  else plain_byte(b, out);
}

void keydecoder::escape_byte(unsigned char b, std::vector<int> &out) {
  if (esc_.size() == 1 && b == ESC) {  // Esc pressed twice: the first one is a key
    out.push_back(27);
    return;
  }
  if (esc_.size() == 1 && b >= 0x80) {  // Alt and a non-ASCII character: drop both
    esc_.clear();
    u_drop_ = true;
    utf8_byte(b, out);
    return;
  }
  esc_ += static_cast<char>(b);
  if (!generic_) {
    int code = 0;
    switch (lookup(&code)) {
      case match::complete: out.push_back(code); esc_.clear(); return;
      case match::partial: return;
      case match::none: generic_ = true; break;
    }
  }
  switch (classify(esc_)) {
    case syntax::partial: return;
    case syntax::complete: esc_.clear(); generic_ = false; return;
    case syntax::bad_last:
      esc_.clear();
      generic_ = false;
      byte(b, out);
      return;
  }
}

void keydecoder::plain_byte(unsigned char b, std::vector<int> &out) {
  if (b == ESC) { esc_.assign(1, static_cast<char>(ESC)); generic_ = false; return; }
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
