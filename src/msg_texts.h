// The texts of the message line and the prompt, 31 characters each (msg_texts.cpp).
#pragma once

extern const char msg_arg[32], msg_bottom[32], msg_check_disk[32], msg_check_prin[32],
    msg_clear[32], msg_empty_file[32], msg_file_name[32], msg_ins_fail[32], msg_loading[32],
    msg_no_space[32], msg_no_record[32], msg_save_change[32], msg_saving_file[32], msg_top[32],
    msg_wrong_key[32];
// The data file is shared with other programs: in use by another, changed by another (and
// the question whether to save over it), and a hang-up left unsaved changes in a copy.
extern const char msg_in_use[32], msg_changed[32], msg_unsaved[32], msg_save_anyway[32];
// The file exists but could not be read; the file system gives no lock (the run goes on
// without it); a save in place was cut short and its recovery copy waits.
extern const char msg_read_fail[32], msg_no_lock[32], msg_recover[32];
