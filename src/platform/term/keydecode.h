// Terminal input decoder: turns the bytes a terminal sends into the program's key codes.
// Pure: no I/O and no clock; the backend feeds each read's bytes and says when the wait
// for more has run out (a pause). How a reply is told from keys: see keydecode.cpp.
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

  // No key's sequence is longer; a longer sequence is read to its end by its form.
  static constexpr std::size_t MAX_SEQ = 32;
  // single_byte's code for a byte the locale leaves as a C1 control.
  static constexpr int C1 = -2;

  // Adds or replaces one sequence (a terminfo key string). Sequences must start with Esc
  // and be at most MAX_SEQ bytes, or be a single control byte (kbs); others are ignored.
  void add(const std::string &seq, int code);

  // A terminal whose characters are single bytes (not UTF-8): byte 80h + i is the
  // character of code page 437 codes[i] (255: one the code page lacks; -1: none, dropped;
  // C1: a control, for 80h-9Fh).
  void single_byte(const int (&codes)[128]);

  // Decodes the bytes of one read; the complete keys are appended to out. A sequence may
  // be split across reads at any byte.
  void feed(const unsigned char *p, std::size_t n, std::vector<int> &out);
  void feed(const std::string &s, std::vector<int> &out) {
    feed(reinterpret_cast<const unsigned char *>(s.data()), s.size(), out);
  }

  // True while bytes wait for their rest and no pause has been reported since.
  bool pending() const;
  // No more bytes came within the wait: a lone Esc becomes key 27; anything else begun is
  // kept, to be ended by its form when its rest comes.
  void expire(std::vector<int> &out);

 private:
  enum class match { complete, partial, none };
  enum class syntax { partial, complete, bad_last };
  // Where a control string or a paste is in its search for its terminator.
  struct strscan {
    bool paste = false;  // else a control string
    bool esc = false;    // an Esc came: ST or CSI if \ or [ follows
    int cont = 0;        // UTF-8 continuation bytes still expected
    bool c2 = false;     // that character began with C2h: it may be a C1 control
    int csi = -1;        // paste: bytes of "201~" matched after a CSI; -1: no CSI
  };

  match lookup(int *code) const;
  syntax step(unsigned char b);
  void reset();
  void byte(unsigned char b, std::vector<int> &out);
  void escape_byte(unsigned char b, std::vector<int> &out);
  void by_syntax(syntax form, unsigned char b, std::vector<int> &out);
  void escape_high(unsigned char b, std::vector<int> &out);
  void plain_byte(unsigned char b, std::vector<int> &out);
  void utf8_byte(unsigned char b, std::vector<int> &out);
  void c1(unsigned char c, std::vector<int> &out);
  bool is_c1(unsigned char b) const;
  void string_byte(unsigned char b, std::vector<int> &out);
  bool scan(strscan &s, unsigned char b) const;
  void after_csi(std::vector<int> &out);
  bool reply() const;
  void mouse_char();
  void after_pause(const unsigned char *p, std::size_t n);
  bool one_key(const unsigned char *p, std::size_t n) const;

  // What the terminal sends that nobody typed: a control string (OSC, DCS, APC, PM, SOS),
  // a bracketed paste, or an X10 mouse report's three raw bytes after Esc [ M.
  enum class str { none, control, paste, mouse };
  str str_ = str::none;
  strscan sc_;              // control string or paste: its terminator's search
  int m_cont_ = 0;          // mouse report: a two-byte character's second byte expected
  int m_left_ = 0;          // mouse report: characters still to come

  std::vector<std::pair<std::string, int>> table_;
  // The escape sequence being read: its first MAX_SEQ bytes, its length, and the state of
  // its syntax, so that each byte is looked at once.
  std::string esc_;
  std::size_t len_ = 0;
  bool generic_ = false;  // not in the table: followed by its syntax
  bool over_ = false;     // longer than MAX_SEQ: only its first bytes are kept
  unsigned char intro_ = 0;  // the byte after Esc
  unsigned char final_ = 0;  // CSI: its final byte
  bool linux_ = false;    // the linux console's CSI [ and one character
  bool inter_ = false;    // CSI: an intermediate byte came; no more parameter bytes
  bool resumed_ = false;  // the sequence or string has outlasted a pause
  // Pauses: one was reported and the next read is the first after it; the pause gave a
  // lone Esc as key 27, whose rest the next read may be.
  bool paused_ = false;
  bool esc_given_ = false;
  char32_t u_ = 0;        // UTF-8 character being assembled
  int u_left_ = 0;        // continuation bytes still expected
  int u_len_ = 0;         // length of that character, to reject overlong forms
  bool u_alt_ = false;    // the character came right after Esc: an Alt key, or a C1 control
  bool single_ = false;   // bytes 80h-FFh are characters of their own (see single_byte)
  int high_[128] = {};
  bool c1_[32];           // byte 80h + i, on its own, is a C1 control
};

}  // namespace pc
