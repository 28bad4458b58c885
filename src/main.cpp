// Program entry: the command line, start-up, the command loop of the main screen and
// the way out.
#include <cstring>

#include "q_clock.h"
#include "q_funct.h"
#include "rostra.h"

using namespace pc;

addrrec *DISP, *PREV;
int row, col, w, ch, ins_sw, help_sw, cont_sw, temp_sw, max_col;
int n, m;
pc::date today;
pc::vcell *screen, *scrpt;
char buff_window[2052];
pc::REGS regs;

void a100_init() {
  DISP = CURR = TAIL = HEAD = nullptr;
  w = 1;
  ins_sw = 0;
  change_sw = 0;
  load_fail_sw = 0;
  col = 2;
  row = 7;
  buffer[256] = 0;
  cursor_off();
  qscolor(CLR_SCREEN);
  main_screen();
  getdate(&today);
  gotoxy(61, 2);
  qscolor(CLR_SCREEN);
  cprintf("%02d/%02d/%04d", today.da_mon, today.da_day, today.da_year);
  q_clock(72, 2, CLR_SCREEN);
  dbase_load();
  CURR = DISP = HEAD;
  display_14_rec();
}

// Hands one key of the main screen to its command.
static void dispatch(int k) {
  switch (k) {
    case 'S': case 's':
      if (save_to_disk()) change_sw = 0;
      break;
    case 'D': case 'd': e500_delete(); break;
    case 13: case 'C': case 'c': d400_change(); break;
    case 'A': case 'a': c300_add(); break;
    case 'F': case 'f': f600_find(); break;
    case 'H': case 'h': help_sw = 1; b200_help(); break;
    case key::UP: g700_up(); break;
    case key::PGUP: i800_pgup(); break;
    case key::DOWN: h750_down(); break;
    case key::PGDN: j900_pgdn(); break;
    case 'L': case 'l':
      if (check_printer()) print_label();
      break;
    case 'P': case 'p':
      if (check_printer()) print_list();
      break;
    default: qmsg(msg_wrong_key);
  }
}

// Esc on the main screen: 1 when the program may end. Unsaved changes are offered for
// saving; a save that fails keeps the program running, with its message shown.
static int may_leave() {
  if (change_sw != 1) return 1;
  t = getfield(msg_save_change);
  if (t != 1) return 1;
  return save_to_disk();
}

// The way out: the tick vector given back, the screen cleared in the main screen's
// colours (a terminal without an alternate screen keeps nothing of the list), the cursor
// shown.
static void leave() {
  setvect(0x1C, oldclock);
  qscolor(CLR_SCREEN);
  window(1, 1, 80, 25);
  clrscr();
  cursor_on();
}

// The terminal went away or the program was told to end: the changes are kept, and the
// program leaves as it does after Esc.
static void end_on_hangup() {
  save_on_hangup();
  leave();
}

namespace rostra {
int main(int argc, char *argv[]) {
  if (argc == 2 && usage_word(argv[1])) pc::exit(0);
  if (argc == 2) {
    if (std::strlen(argv[1]) > 40) {
      cputs(msg_file_name);
      pc::exit(2);
    }
    std::strcpy(database, argv[1]);
  } else if (argc > 2) {
    cputs(msg_arg);
    pc::exit(3);
  }
  install_store_ui(&screen_ui);
  harderr(handler);
  on_hangup(end_on_hangup);
  console_open();
  a100_init();
  for (;;) {
    ch = qgetkey();
    if (ch == 27) {
      if (may_leave()) break;
      continue;
    }
    qmsg(msg_clear);
    dispatch(ch);
    qmsg_then();
  }
  leave();
  pc::exit(0);
}
}  // namespace rostra
