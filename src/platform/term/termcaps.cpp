// The terminal's capabilities from its terminfo entry, into one value.
#include "platform/term/termcaps.h"

#include "platform/machine/keys.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <cstring>

namespace pc::term {

namespace {

// The terminal's string capability, or null where it has none (terminfo says "not a
// string capability" with (char *)-1).
const char *str_cap(const char *name) {
  const char *s = tigetstr(name);
  return s && s != reinterpret_cast<char *>(-1) ? s : nullptr;
}

std::string str_or_empty(const char *name) {
  const char *s = str_cap(name);
  return s ? s : "";
}

// True when the terminal's capability, given p, is the ANSI sequence the direct path sends.
bool ansi_cap(const char *name, int p, const char *want) {
  const char *c = str_cap(name);
  if (!c) return false;
  const char *got = std::strcmp(name, "csr") == 0 ? tiparm(c, p, p) : tiparm(c, p);
  return got && std::strcmp(got, want) == 0;
}

// "\e[nb" repeats the character just written n more times.
bool repeats() {
  const char *rep = str_cap("rep");
  const char *rep5 = rep ? tiparm(rep, 'x', 5) : nullptr;
  return rep5 && std::strcmp(rep5, "x\x1b[4b") == 0;
}

// Colours can be set, as ncurses' has_colors() decides it, but from the entry alone: that
// works before a screen exists.
bool colours() {
  return tigetnum("colors") >= 0 && tigetnum("pairs") >= 0 &&
         ((str_cap("setf") && str_cap("setb")) || (str_cap("setaf") && str_cap("setab")) ||
          str_cap("scp"));
}

void read_keys(termcaps &c) {
  const struct { const char *cap; int code; } keys[] = {
      {"kf1", pc::key::F1}, {"kf2", pc::key::F2}, {"kf3", pc::key::F3}, {"kf4", pc::key::F4},
      {"kf5", pc::key::F5}, {"kf6", pc::key::F6}, {"kf7", pc::key::F7}, {"kf8", pc::key::F8},
      {"kf9", pc::key::F9}, {"kf10", pc::key::F10},
      {"khome", pc::key::HOME}, {"kend", pc::key::END}, {"kcuu1", pc::key::UP},
      {"kcud1", pc::key::DOWN}, {"kcub1", pc::key::LEFT}, {"kcuf1", pc::key::RIGHT},
      {"kpp", pc::key::PGUP}, {"knp", pc::key::PGDN}, {"kich1", pc::key::INS},
      {"kdch1", pc::key::DEL}, {"kbs", 8}, {"kent", 13}, {"kf11", pc::key::F11},
      {"kf12", pc::key::F12}, {"kcbt", pc::key::SHIFT_TAB}};
  for (const auto &k : keys)
    if (const char *s = str_cap(k.cap)) c.keys.emplace_back(s, k.code);
}

}  // namespace

termcaps read_termcaps() {
  termcaps c;
  c.cup = str_or_empty("cup");
  c.addressable = !c.cup.empty() && tigetflag("hc") <= 0;
  c.colours = colours();
  c.bright = c.colours && tigetnum("colors") >= 16;
  c.direct = c.colours && tigetflag("xenl") > 0 && ansi_cap("setaf", 1, "\x1b[31m") &&
             ansi_cap("setab", 1, "\x1b[41m") && (!c.bright || ansi_cap("setaf", 9, "\x1b[91m"));
  c.can_scroll = c.direct && ansi_cap("csr", 0, "\x1b[1;1r") && ansi_cap("indn", 1, "\x1b[1S") &&
                 ansi_cap("rin", 1, "\x1b[1T");
  c.can_index = c.direct && ansi_cap("csr", 0, "\x1b[1;1r") && str_or_empty("ind") == "\n" &&
                str_or_empty("ri") == "\x1bM";
  c.can_insert_line = c.direct && str_or_empty("il1") == "\x1b[L" && str_or_empty("dl1") == "\x1b[M";
  c.can_erase = c.direct && tigetflag("bce") > 0 && ansi_cap("ech", 5, "\x1b[5X");
  c.can_repeat = c.direct && repeats();
  c.acsc = str_or_empty("acsc");
  c.smacs = str_or_empty("smacs");
  c.rmacs = str_or_empty("rmacs");
  c.civis = str_or_empty("civis");
  c.cnorm = str_or_empty("cnorm");
  c.cvvis = str_or_empty("cvvis");
  c.ss = str_or_empty("Ss");
  c.se = str_or_empty("Se");
  for (const char *name : {"rmkx", "Se", "cnorm", "sgr0", "clear", "rmcup"}) c.restore += str_or_empty(name);
  read_keys(c);
  return c;
}

}  // namespace pc::term
