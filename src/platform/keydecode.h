// Terminal input decoder: turns the bytes a terminal sends into the program's key codes.
// Pure: no I/O and no clock; the backend feeds bytes and says when the wait for the rest
// of an escape sequence has run out.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace pc {

// Program key codes of the extended keys (256 + scan code) and of Ctrl-Space. UNKNOWN is
// a key the terminal sent that has no code of DOS's: no command handles it.
namespace key {
constexpr int F1 = 315, F10 = 324, HOME = 327, UP = 328, PGUP = 329, LEFT = 331, RIGHT = 333,
              END = 335, DOWN = 336, PGDN = 337, INS = 338, DEL = 339, CTRL_SPACE = 259,
              SHIFT_TAB = 256 + 15, F11 = 256 + 133, F12 = 256 + 134, UNKNOWN = 256 + 255;
}

class keydecoder {
 public:
  keydecoder();  // the built-in table for the common terminals and both cursor-key modes

  // No key's sequence is longer: a longer one is one unknown key, and its rest is skipped.
  static constexpr std::size_t MAX_SEQ = 32;

  // Adds or replaces one sequence (a terminfo key string). Sequences must start with Esc
  // and be at most MAX_SEQ bytes, or be a single control byte (kbs); others are ignored.
  void add(const std::string &seq, int code);

  // Decodes bytes; the complete keys are appended to out. A sequence may be split across
  // calls at any byte.
  void feed(const unsigned char *p, std::size_t n, std::vector<int> &out);
  void feed(const std::string &s, std::vector<int> &out) {
    feed(reinterpret_cast<const unsigned char *>(s.data()), s.size(), out);
  }

  // True while bytes wait for the rest of an escape sequence.
  bool pending() const { return len_ > 0; }
  // No more bytes came in time: a lone Esc becomes key 27, any other begun sequence is
  // one unknown key.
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
};

}  // namespace pc
