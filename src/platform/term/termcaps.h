// What the terminal can do, as its terminfo entry says: read once when the terminal is
// opened, then only read. The direct output's ANSI forms, the line-drawing set, the cursor
// strings, the strings that give the terminal back after a fatal fault, and the key strings.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace pc::term {

struct termcaps {
  bool addressable = false;  // the cursor can go anywhere (cup; not a hard-copy terminal)
  bool colours = false;      // colours can be set
  bool bright = false;       // 16 colours or more: foreground 8-15 as colours, not bold
  // The direct path: colours as the ANSI sequences we send, and an automatic margin that
  // waits at the last column (xenl); scroll regions with SU/SD, erase in the colour set
  // (bce, ECH) and repeat (REP), each only where the terminal has it in the form we send.
  // A block of lines also moves by a scroll region with a line feed or RI (ind, ri), or by
  // deleting and inserting a line (dl1, il1).
  bool direct = false;
  bool can_scroll = false, can_erase = false, can_repeat = false;
  bool can_index = false, can_insert_line = false;
  // The line-drawing set: acsc pairs (VT100 name, the terminal's byte), and the strings
  // into and out of it. Every string here is empty where the terminal has none.
  std::string acsc, smacs, rmacs;
  std::string civis, cnorm, cvvis;  // cursor hidden, shown, shown very visibly
  std::string ss, se;               // cursor style set (with a parameter) and reset
  std::string cup;                  // cursor to a place
  // Keypad transmit off, cursor style and visibility back, attributes off, screen cleared,
  // alternate screen left: what a fatal fault writes before it gives the terminal back.
  std::string restore;
  std::vector<std::pair<std::string, int>> keys;  // each key string and its key code
};

// The capabilities of the terminal whose terminfo entry is loaded now (after newterm or
// setupterm).
termcaps read_termcaps();

}  // namespace pc::term
