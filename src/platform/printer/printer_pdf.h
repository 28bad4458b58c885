// The PDF form of a print job: the page model's lines drawn with cairo in DejaVu Sans Mono
// at the printer's pitch (10 characters an inch, 6 lines an inch, condensed 17.1 an inch,
// emphasized in the bold face), a page after another as the lines fill them, as on
// continuous paper. One document at a time.
#pragma once
#include "platform/printer/escp_model.h"

namespace pc {

// A sheet and its printable area, in points (1/72 inch).
struct pdf_page {
  double width, height;
  double left, right, top, bottom;  // the margins the printer cannot print on
};

// Starts a document written to fd. 0, or the reason it cannot be made (ENOENT: the face is
// not installed; EIO: cairo failed).
int pdf_open(int fd, const pdf_page &page);
// Draws one line below the last; 0 or the reason for failing (the document is then spoilt).
int pdf_line(const escp_line &line);
// Finishes the document and frees it; 0 when the whole document reached fd.
int pdf_close();
// Frees an unfinished document; what was written to fd is worthless.
void pdf_abandon();

}  // namespace pc
