// Printing: the mailing label of the current record and the listing of all records, in
// Epson ESC/P codes. Each command is one print job; the printer device is the platform's.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/printer/printer.h"
#include "rostra.h"

using namespace pc;

static char buff_print_lbl[41];  // one label line: 40 characters and a NUL
static char buff_print_tmp[41];  // the name line after blank folding
static char buff_print_lst[131]; // one listing line: 130 characters and a NUL

// Where each field starts on a listing line, whole; the first name stands one to the left
// when the last name is a company's ("*").
static const struct { int field, pos; } list_col[NFIELDS] = {
    {FLD_LNAME, 0},  {FLD_FNAME, 11}, {FLD_PHONE, 28},  {FLD_ADDR1, 44},
    {FLD_ADDR2, 70}, {FLD_ADDR3, 96}, {FLD_UDATE, 117}, {FLD_CATEG, 127}};

// Printer control codes.
static const char ESC_AT[] = {27, 64};  // initialise; ends emphasized and condensed print
static const char ESC_E[] = {27, 69};   // emphasized print on
static const char ESC_SI[] = {27, 15};  // condensed print on

// Sends a printer code of two bytes.
static void prn_code(const char *code) { prn_write(code, 2); }

// Sends formatted text to the printer as it is: "\n" is LF and "\r" is CR.
__attribute__((format(printf, 1, 2))) static void prn_printf(const char *fmt, ...) {
  char line[160];  // the longest line is a listing line: 131 columns and two line ends
  va_list ap;
  va_start(ap, fmt);
  int len = std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (len > 0) prn_write(line, std::min(static_cast<std::size_t>(len), sizeof line - 1));
}

// Blanks positions 0-(len-1) of a print buffer.
static void qblank(char *buff, int len) {
  for (int i = 0; i < len; ++i) buff[i] = ' ';
}

// 1 when there is a printer to print on; otherwise the printer message and 0.
int check_printer() {
  if (!prn_ready()) {
    qmsg(msg_check_prin);
    return 0;
  }
  return 1;
}

// Folds each run of blanks of the label line into one blank, moving the words left.
void print_labelx() {
  buff_print_tmp[40] = 0;
  qblank(buff_print_tmp, 40);
  buff_print_tmp[0] = buff_print_lbl[0];
  m = 1;
  for (n = 1; n < 40; ++n) {
    if (buff_print_lbl[n] == ' ') {
      buff_print_tmp[m] = ' ';
      if (buff_print_tmp[m - 1] != ' ') ++m;
    } else {
      buff_print_tmp[m++] = buff_print_lbl[n];
    }
  }
}

// Prints one address line of the label from field k of the current record.
static void print_label_line(int k, const char *fmt) {
  qblank(buff_print_lbl, 40);
  qfieldcpy(buff_print_lbl, field_at(CURR, k), rec_field[k].width);
  prn_printf(fmt, buff_print_lbl);
}

// Prints the mailing label of the current record: the name line emphasized, then the
// three address lines.
void print_label() {
  if (!CURR) {  // an empty list has no current record
    qmsg(msg_empty_file);
    return;
  }
  prn_open();
  buff_print_lbl[40] = 0;
  prn_code(ESC_AT);
  prn_code(ESC_E);
  qblank(buff_print_lbl, 40);
  const int lw = rec_field[FLD_LNAME].width, fw = rec_field[FLD_FNAME].width;
  if (CURR->lname[0] == '*') {  // a company: the name runs on into the first name field
    qfieldcpy(buff_print_lbl, CURR->lname + 1, lw - 1);
    qfieldcpy(buff_print_lbl + lw - 1, CURR->fname, fw);
  } else {  // first name, a blank, last name
    qfieldcpy(buff_print_lbl, CURR->fname, fw);
    qfieldcpy(buff_print_lbl + fw + 1, CURR->lname, lw);
  }
  print_labelx();
  prn_printf("\n\r%40s \n\r", buff_print_tmp);
  prn_code(ESC_AT);
  print_label_line(FLD_ADDR1, "%40s \n\r");
  print_label_line(FLD_ADDR2, "%40s \n\r");
  print_label_line(FLD_ADDR3, "%40s \n\r\n\r");
  prn_close();
}

// Prints the listing of all records, one line each in condensed print, under a title and
// the date of start-up.
void print_list() {
  prn_open();
  prn_code(ESC_AT);
  prn_code(ESC_E);
  prn_printf("\n\r");
  prn_printf("                        Address/Phone Listing\n\r");
  prn_code(ESC_AT);
  prn_printf("                       ======================= ");
  prn_code(ESC_SI);
  prn_printf("       (As of  %02d/%02d/%02d)\n\r\n\r\n\r", today.da_mon, today.da_day, today.da_year % 100);
  buff_print_lst[130] = 0;
  for (addrrec *p = HEAD; p; p = p->next) {
    qblank(buff_print_lst, 130);
    for (const auto &c : list_col) {
      int pos = c.field == FLD_FNAME && p->lname[0] == '*' ? c.pos - 1 : c.pos;
      qfieldcpy(buff_print_lst + pos, field_at(p, c.field), rec_field[c.field].width);
    }
    prn_printf("%131s\n\r\n\r", buff_print_lst);
  }
  prn_code(ESC_AT);
  prn_close();
}
