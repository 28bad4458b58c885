// The program's shared state: the window on the list, the window state and flags, and
// every routine the subsystems call across files. The record is in layout.h, the record
// store in store.h, what the store asks of the screen in store_ui.h.
#pragma once
#include <cstddef>

#include "platform/machine/bios.h"
#include "platform/machine/conio.h"
#include "platform/machine/dos.h"
#include "layout.h"
#include "msg_texts.h"
#include "roles.h"
#include "store.h"
#include "store_ui.h"
#include "platform/machine/video.h"

// The window on the sorted list.
extern addrrec *DISP, *PREV;
extern int row, col;  // highlight bar row (7-20) and cursor column of the main screen
extern int w;         // 1 main screen, 2 form; 10 more while help is open
extern int ch;        // last key read by a command loop
extern int ins_sw, help_sw, cont_sw, temp_sw, max_col;
extern int n, m;      // shared loop counters
extern pc::date today;
extern pc::vcell *screen;  // text video memory, set by monocga
extern pc::vcell *scrpt;   // first cell of the form field being copied
extern char buff_window[2052];
extern pc::REGS regs;

// Message line, prompt, the data file's name, critical errors: message.cpp, with the
// programs' answers to what the record store asks (screen_ui, a value of store_ui.h)
extern const store_ui screen_ui;
void qmsg(const char *msg);     // one of the 31-character messages of msg_texts.h
int getfield(const char *msg);  // a 31-character question: 1 for yes, 0 for no
// The load's second word (q_then), shown once a key's command has left the main screen's
// message line free; until then it waits.
void qmsg_then();
int handler(int errval, int ax, int bp, int si);

// Main screen and navigation: browse.cpp
void main_screen();
void display_14_rec();
void high_light();
void display_14_dn1();
void display_14_up1();
void set_disp();
void g700_up();
void h750_down();
void i800_pgup();
void j900_pgdn();
void e500_delete();

// Help viewer: help.cpp
void b200_help();

// Record forms: forms.cpp
void c300_add();
void d400_change();
void f600_find();

// Printing: print.cpp
int check_printer();
void print_label();
void print_list();

// Program entry: main.cpp
void a100_init();
namespace rostra {
int main(int argc, char *argv[]);
}

// --help and --version: usage.cpp. 1 when arg was one of them and has been answered.
int usage_word(const char *arg);
