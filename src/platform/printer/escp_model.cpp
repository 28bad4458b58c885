// The ESC/P reader of the page model: the codes ESC @ (reset), ESC E and ESC F (emphasized
// on and off), SI or ESC SI and DC2 (condensed on and off), CR and LF; the characters of code
// page 437 become their Unicode letters, so the text reads and extracts as it prints.
#include "platform/printer/escp_model.h"

#include "platform/machine/cp437.h"

namespace pc {

bool operator==(const escp_run &a, const escp_run &b) {
  return a.x == b.x && a.text == b.text && a.bold == b.bold && a.condensed == b.condensed;
}

namespace {

constexpr unsigned char ESC = 27, SI = 15, DC2 = 18, CR = 13, LF = 10;

struct reader {
  escp_line_done line_done = nullptr;
  bool bold = false, condensed = false;
  bool after_esc = false;  // the next byte is the command of an ESC
  int x = 0;
  escp_line line;
  bool run_open = false;   // the last run of the line takes the next characters
  int blanks = 0;          // blanks after the open run's text, kept only when text follows
};
reader r;

void close_run() {
  r.run_open = false;
  r.blanks = 0;
}

void set_style(bool bold, bool condensed) {
  if (bold != r.bold || condensed != r.condensed) close_run();
  r.bold = bold, r.condensed = condensed;
}

// A character at the print position, which then moves on by the character's width.
void print_char(unsigned char c) {
  const int width = r.condensed ? escp_pitch_condensed : escp_pitch_normal;
  if (c == ' ' || c == 0xFF) {  // 0xFF is code page 437's no-break space
    if (r.run_open) ++r.blanks;
  } else {
    if (!r.run_open) {
      r.line.push_back(escp_run{r.x, std::string(), r.bold, r.condensed});
      r.run_open = true;
    }
    std::string &text = r.line.back().text;
    text.append(static_cast<std::size_t>(r.blanks), ' ');
    r.blanks = 0;
    put_utf8(text, cp437_to_unicode(c));
  }
  r.x += width;
}

int end_line() {
  close_run();
  r.x = 0;
  int stop = r.line_done ? r.line_done(r.line) : 0;
  r.line.clear();
  return stop;
}

// The command byte after an ESC; the program sends no command with parameters.
void command(unsigned char c) {
  if (c == '@') set_style(false, false);
  else if (c == 'E') set_style(true, r.condensed);
  else if (c == 'F') set_style(false, r.condensed);
  else if (c == SI) set_style(r.bold, true);
}

}  // namespace

void escp_begin(escp_line_done line_done) {
  r = reader{};
  r.line_done = line_done;
}

int escp_feed(const char *bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (r.after_esc) {
      r.after_esc = false;
      command(c);
    } else if (c == ESC) {
      r.after_esc = true;
    } else if (c == SI) {
      set_style(r.bold, true);
    } else if (c == DC2) {
      set_style(r.bold, false);
    } else if (c == CR) {
      close_run();
      r.x = 0;
    } else if (c == LF) {  // a line feed also returns the carriage, as on the printer
      if (int stop = end_line()) return stop;
    } else if (c >= 0x20 && c != 0x7F) {
      print_char(c);
    }
  }
  return 0;
}

int escp_end() { return r.line.empty() ? 0 : end_line(); }

}  // namespace pc
