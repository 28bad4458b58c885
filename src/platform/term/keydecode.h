// Terminal input decoder: turns the bytes a terminal sends into the program's key codes.
// Pure: no I/O and no clock; the backend feeds bytes and says when the wait for the rest
// of an escape sequence has run out.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine/keys.h"

namespace pc {

class keydecoder {
 public:
  keydecoder();  // the built-in table for the common terminals and both cursor-key modes

  // No key's sequence is longer: a longer one is one unknown key, and its rest is skipped.
  static constexpr std::size_t MAX_SEQ = 32;

  // Adds or replaces one sequence (a terminfo key string). Sequences must start with Esc
  // and be at most MAX_SEQ bytes, or be a single control byte (kbs); others are ignored.
  void add(const std::string &seq, int code);

  // A terminal whose characters are single bytes (not UTF-8): byte 80h + i is the
  // character of code page 437 codes[i] (255: one the code page lacks; -1: none, dropped).
  void single_byte(const int (&codes)[128]);

  // Decodes bytes; the complete keys are appended to out. A sequence may be split across
  // calls at any byte.
  void feed(const unsigned char *p, std::size_t n, std::vector<int> &out);
  void feed(const std::string &s, std::vector<int> &out) {
    feed(reinterpret_cast<const unsigned char *>(s.data()), s.size(), out);
  }

  // True while bytes wait for the rest of an escape sequence.
  bool pending() const { return len_ > 0; }
  // True while the bytes are a terminal's control string or a paste: they may come in
  // several reads, and a pause in them may be longer than one within a key's sequence.
  bool in_string() const { return str_ != str::none; }
  // No more bytes came in time: a lone Esc becomes key 27, any other begun sequence is
  // one unknown key; a control string that stops short gives nothing, a paste UNKNOWN.
  void expire(std::vector<int> &out);

 private:
  enum class match { complete, partial, none };
  enum class syntax { partial, complete, bad_last };
  match lookup(int *code) const;
  syntax step(unsigned char b);
  void reset();
  void byte(unsigned char b, std::vector<int> &out);
  void escape_byte(unsigned char b, std::vector<int> &out);
  void plain_byte(unsigned char b, std::vector<int> &out);
  void utf8_byte(unsigned char b, std::vector<int> &out);
  void string_byte(unsigned char b, std::vector<int> &out);
  void after_csi(std::vector<int> &out);
  bool mouse_char(std::vector<int> &out);

  // What the terminal sends that nobody typed: a control string (OSC, DCS, APC, PM, SOS),
  // a bracketed paste, or an X10 mouse report's three raw bytes after Esc [ M.
  enum class str { none, control, paste, mouse };
  str str_ = str::none;
  bool s_esc_ = false;      // control string: an Esc came, ST if a backslash follows
  int s_cont_ = 0;          // control string: UTF-8 continuation bytes still expected
  bool s_c2_ = false;       // control string: the character being read began with C2h
  std::size_t s_match_ = 0; // paste: bytes of its end sequence matched so far
  int s_left_ = 0;          // mouse report: characters still to come

  std::vector<std::pair<std::string, int>> table_;
  // The escape sequence being read: its first MAX_SEQ bytes, its length, and the state of
  // its syntax, so that each byte is looked at once.
  std::string esc_;
  std::size_t len_ = 0;
  bool generic_ = false;  // not in the table: followed by its syntax
  bool over_ = false;     // longer than MAX_SEQ: given as UNKNOWN already, the rest skipped
  unsigned char intro_ = 0;  // the byte after Esc
  bool linux_ = false;    // the linux console's CSI [ and one character
  bool inter_ = false;    // CSI: an intermediate byte came; no more parameter bytes
  char32_t u_ = 0;        // UTF-8 character being assembled
  int u_left_ = 0;        // continuation bytes still expected
  int u_len_ = 0;         // length of that character, to reject overlong forms
  bool u_drop_ = false;   // the character belongs to an Alt key: drop it
  bool single_ = false;   // bytes 80h-FFh are characters of their own (see single_byte)
  int high_[128] = {};
};

}  // namespace pc
