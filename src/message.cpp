// The message line, the yes/no prompt and the critical-error handler: how the program
// talks to the user about what just happened.
#include "q_funct.h"
#include "rostra.h"

using namespace pc;

const char msg_arg[] = "Too many argument.             ";
const char msg_bottom[] = "Bottom of Data.                ";
const char msg_check_disk[] = "Check and get ready to write.  ";
const char msg_check_prin[] = "Ready printer and try again.   ";
const char msg_clear[] = "                               ";
const char msg_empty_file[] = "Address/Phone file empty.      ";
const char msg_file_name[] = "File name too long. (Max 40 ch)";
const char msg_ins_fail[] = "Record exist.  Replace? (Y / N)";
const char msg_loading[] = "Loading Data Base file...      ";
const char msg_no_space[] = "Sorry, no more RAM available.  ";
const char msg_no_record[] = "No record to change.           ";
const char msg_save_change[] = "Save the changes in Disk? (Y/N)";
const char msg_saving_file[] = "Saving data file in disk space.";
const char msg_top[] = "Top of Data.                   ";
const char msg_wrong_key[] = "Wrong key pressed.             ";
const char msg_in_use[] = "File in use. Changes not saved.";
const char msg_changed[] = "File changed by other program. ";
const char msg_unsaved[] = "Unsaved changes in .save file. ";
static_assert(sizeof msg_arg == 32, "a message is 31 characters");
static_assert(sizeof msg_bottom == 32, "a message is 31 characters");
static_assert(sizeof msg_check_disk == 32, "a message is 31 characters");
static_assert(sizeof msg_check_prin == 32, "a message is 31 characters");
static_assert(sizeof msg_clear == 32, "a message is 31 characters");
static_assert(sizeof msg_empty_file == 32, "a message is 31 characters");
static_assert(sizeof msg_file_name == 32, "a message is 31 characters");
static_assert(sizeof msg_ins_fail == 32, "a message is 31 characters");
static_assert(sizeof msg_loading == 32, "a message is 31 characters");
static_assert(sizeof msg_no_space == 32, "a message is 31 characters");
static_assert(sizeof msg_no_record == 32, "a message is 31 characters");
static_assert(sizeof msg_save_change == 32, "a message is 31 characters");
static_assert(sizeof msg_saving_file == 32, "a message is 31 characters");
static_assert(sizeof msg_top == 32, "a message is 31 characters");
static_assert(sizeof msg_wrong_key == 32, "a message is 31 characters");
static_assert(sizeof msg_in_use == 32, "a message is 31 characters");
static_assert(sizeof msg_changed == 32, "a message is 31 characters");
static_assert(sizeof msg_unsaved == 32, "a message is 31 characters");

static char buff_window_q[240];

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
  int x = wherex(), y = wherey();
  pc::gettext(21, 15, 60, 17, buff_window_q);
  window(21, 15, 60, 17);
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
  if (w == 2) {
    window(25, 5, 78, 23);
    qscolor(CLR_FIELD);
  } else {
    window(1, 1, 80, 25);
  }
  puttext(21, 15, 60, 17, buff_window_q);
  gotoxy(x, y);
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
