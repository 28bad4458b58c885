// The program's shared state: the list anchors, the window state and flags, the messages,
// and every routine the subsystems call across files. The record itself is in layout.h.
#pragma once
#include <cstddef>

#include "bios.h"
#include "conio.h"
#include "dos.h"
#include "layout.h"
#include "roles.h"
#include "video.h"

// The sorted list and the window on it.
extern addrrec *HEAD, *TAIL, *CURR, *DISP, *PREV;
extern int row, col;  // highlight bar row (7-20) and cursor column of the main screen
extern int w;         // 1 main screen, 2 form; 10 more while help is open
extern int ch;        // last key read by a command loop
extern int change_sw, ins_sw, help_sw, cont_sw, temp_sw, max_col;
extern int load_fail_sw;  // 1 when the data file exists but could not be read whole
extern int n, m, t;       // shared loop counters; t: answer of the last yes/no question
extern pc::date today;
extern pc::vcell *screen;  // text video memory, set by monocga
extern pc::vcell *scrpt;   // first cell of the form field being copied
extern char database[41];
extern char buffer[257];
extern char buff_window[2052];
extern pc::REGS regs;

extern const char msg_arg[32], msg_bottom[32], msg_check_disk[32], msg_check_prin[32],
    msg_clear[32], msg_empty_file[32], msg_file_name[32], msg_ins_fail[32], msg_loading[32],
    msg_no_space[32], msg_no_record[32], msg_save_change[32], msg_saving_file[32], msg_top[32],
    msg_wrong_key[32];
// The data file is shared with other programs: in use by another, changed by another (and
// the question whether to save over it), and a hang-up left unsaved changes in a copy.
extern const char msg_in_use[32], msg_changed[32], msg_unsaved[32], msg_save_anyway[32];

// Record store: store.cpp
addrrec *qalloc();
void qfree(addrrec *p);  // releases a record that is not in the list
int qkeycomp(const char *lp, const char *lq);
int qinsert(addrrec *ptr);
void qload(const char *buff);
int qremove(addrrec *entry);
void qclrbuf(char *buff);
void qfieldcpy(char *to, const char *field, int width);
void dbase_load();
int save_to_disk();  // 1 when the file now holds the list
void save_on_hangup();  // unsaved changes to a copy: "<data file>.save" and on
extern long qalloc_limit;  // records the heap may still give; -1: no limit (tests lower it)

// Message line, prompt, critical errors: message.cpp
void qmsg(const char *msg);
int getfield(const char *msg);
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

// Program entry and cursor shapes: main.cpp
void a100_init();
void cursor_on();
void cursor_off();
void cursor_ins();
namespace rostra {
int main(int argc, char *argv[]);
}

// --help and --version: usage.cpp. 1 when arg was one of them and has been answered.
int usage_word(const char *arg);
