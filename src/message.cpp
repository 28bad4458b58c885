// The message line, the yes/no prompt, the data file's name on the bottom line and the
// critical-error handler: how the program talks to the user about what just happened.
// What the record store says and asks comes here as values, through the programs' value
// of store_ui.h (screen_ui), and goes out as the message or the question of each.
#include "popup.h"
#include "q_funct.h"
#include "rostra.h"

using namespace pc;

static char buff_window_q[popup_bytes(21, 15, 60, 17)];
static popup prompt_box = {21, 15, 60, 17, buff_window_q, {}};
// The message the main screen's message line shows now (msg_clear: none).
static const char *main_line = msg_clear;

// Shows a 31-character message on the message line of the main screen or of the form.
void qmsg(const char *msg) {
  if (w != 1 && w != 2) return;  // help shows no messages
  int x = wherex(), y = wherey();
  if (w == 1) {
    main_line = msg;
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

// The message of each thing the record store says; the outcomes of an insert have none
// (the question was asked).
static const char *said(qres what) {
  switch (what) {
    case qres::ok: return msg_clear;
    case qres::loading: return msg_loading;
    case qres::saving: return msg_saving_file;
    case qres::empty: return msg_empty_file;
    case qres::no_space: return msg_no_space;
    case qres::read_fail: return msg_read_fail;
    case qres::in_use: return msg_in_use;
    case qres::changed: return msg_changed;
    case qres::disk_error: return msg_check_disk;
    case qres::unsaved: return msg_unsaved;
    case qres::recover: return msg_recover;
    case qres::no_lock: return msg_no_lock;
    case qres::replaced:
    case qres::kept: break;
  }
  return nullptr;
}

static void qtell(qres what) {
  if (const char *msg = said(what)) qmsg(msg);
}

void qmsg_then() {
  if (q_then == qres::ok || w != 1 || main_line != msg_clear) return;
  const qres what = q_then;
  q_then = qres::ok;
  qtell(what);
}

static int qask(qasks q) { return getfield(q == qasks::replace ? msg_ins_fail : msg_save_anyway); }

// The data file's name at column 39 of the bottom line, right of the main screen's
// message line, which never covers it: it stays there for the rest of the run.
static void dbase_name() {
  qscolor(CLR_LIST);
  gotoxy(39, 25);
  for (const char *s = database; *s; ++s) putcell(static_cast<unsigned char>(*s));
}

const store_ui screen_ui = {.qtell = qtell, .qask = qask, .dbase_name = dbase_name};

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
