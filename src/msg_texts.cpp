// The texts of the message line and the prompt: 31 characters each, blank-padded, so that
// every message covers the one before it completely. Shared with the companion tool.
#include "msg_texts.h"

// The length is fixed because qmsg and getfield write exactly 31 characters without looking for
// the terminator; a shorter text would be read past its end. On the main screen they fill columns
// 3 to 33, clear of the file name at column 39.
const char msg_arg[] = "Too many argument.             ";
const char msg_bottom[] = "Bottom of Data.                ";
// Serves two cases: the store's disk_error result, and the critical-error handler, which shows it
// for 2 seconds before a retry.
const char msg_check_disk[] = "Check and get ready to write.  ";
const char msg_check_prin[] = "Ready printer and try again.   ";
// Blanks that erase the message line. The main loop shows them before it dispatches a key, so an
// old message does not outlive the next command.
const char msg_clear[] = "                               ";
const char msg_empty_file[] = "Address/Phone file empty.      ";
// The limit of 40 follows from database[41] in main.cpp: 40 characters and the terminator.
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
// qask uses this question for whatever is not qasks::replace.
const char msg_save_anyway[] = "File changed. Save anyway (Y/N)";
const char msg_read_fail[] = "Cannot read Address/Phone file.";
const char msg_no_lock[] = "Cannot lock file. Saves go on. ";
const char msg_recover[] = "Save unfinished: .recover file.";
// sizeof counts the terminator, hence 32: "Top of Data." is 12 characters, plus 19 blanks and the
// zero. This works because the messages are arrays; a pointer would give its own size. A new
// message needs its own line here.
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
static_assert(sizeof msg_save_anyway == 32, "a message is 31 characters");
static_assert(sizeof msg_read_fail == 32, "a message is 31 characters");
static_assert(sizeof msg_no_lock == 32, "a message is 31 characters");
static_assert(sizeof msg_recover == 32, "a message is 31 characters");
