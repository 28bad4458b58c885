// The message line, the yes/no prompt and the critical-error handler: how the program
// talks to the user about what just happened.
#include "popup.h"
#include "q_funct.h"
#include "rostra.h"

using namespace pc;

static char buff_window_q[popup_bytes(21, 15, 60, 17)];
static popup prompt_box = {21, 15, 60, 17, buff_window_q, {}};

// Shows a 31-character message on the message line of the main screen or of the form.
void qmsg(const char *msg) {
  if (w != 1 && w != 2) return;  // help shows no messages
  int x = wherex(), y = wherey();
  if (w == 1) {
    gotoxy(3, 25);
    qscolor(CLR_MSG_MAIN);
  } else {
    gotoxy(3, 19);
    qscolor(CLR_MSG_FORM);
  }
  for (int i = 0; i < 31; ++i) putch(static_cast<unsigned char>(msg[i]));
  gotoxy(x, y);
}

// Asks a question in the prompt box and waits for Y or N; 1 for yes, 0 for no.
int getfield(const char *msg) {
  qpopup_open(&prompt_box);
  qscolor(CLR_PROMPT);
  clrscr();
  qbox2_1(2, 1, 39, 3, CLR_PROMPT_BOX);
  qfcolor(CLR_PROMPT_TEXT);
  gotoxy(5, 2);
  for (int i = 0; i < 31; ++i) putch(static_cast<unsigned char>(msg[i]));
  putch(7);
  int k;
  do k = qgetkey();
  while (k != 'y' && k != 'Y' && k != 'n' && k != 'N');
  qpopup_close(&prompt_box);
  if (w == 2) qscolor(CLR_FIELD);  // a form goes on typing in its field colours
  return k == 'y' || k == 'Y';
}

// A disk or printer operation failed. A device error fails the operation; a disk error
// is shown and retried after 2 seconds (the platform bounds the retries).
int handler(int, int ax, int, int) {
  if (ax & 0x8000) {
    qmsg(msg_check_prin);
    hardretn(-1);
    return 0;
  }
  qmsg(msg_check_disk);
  pc::delay(2000);
  return 1;
}
