// What the user's print destination is, as the scheduler describes it: the form a job
// takes there and, for a PDF, the sheet it goes on.
#pragma once
#include <string>

#include "platform/printer/printer_pdf.h"

namespace pc {

struct prn_dest {
  // false: the ESC/P bytes as they are, through a raw queue (a queue whose make and model
  // is "Local Raw Printer", or one that nothing describes: no scheduler answers, no such
  // destination); true: a PDF.
  bool pdf = false;
  std::string name;  // the destination as lp's -d takes it: queue or queue/instance
  pdf_page page{};   // the destination's default medium, else the locale's paper
};

// Asks the scheduler about the destination lp would choose (LPDEST, PRINTER, then the
// user's or the scheduler's default). While it waits for an answer it calls go_on now and
// then; when go_on gives 0 the question is given up and the destination counts as one
// that nothing describes. connect_ms bounds the connection to the scheduler.
prn_dest prn_describe(int connect_ms, int (*go_on)());

// Cancels the user's jobs of this title that have not ended (the job of a client that was
// killed before it finished, which the scheduler would otherwise keep waiting), within
// about ms milliseconds; nothing when no scheduler answers.
void prn_cancel_titled(const std::string &title, int ms);

// A4, or Letter where the locale's paper is Letter (LC_PAPER), with margins of 1/4 inch.
pdf_page prn_paper_default();

}  // namespace pc
