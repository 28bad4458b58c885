// Test support: runs the program in-process on the headless machine and looks at its list
// and its screen. Records, folders and files come from the shared test kit.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "rostra.h"
#include "testkit.h"

struct run_result {
  int exit_code = -1;       // -1: still running when the keys ran out
  bool out_of_keys = false;
};

// Runs the program with these arguments (the program's name is added) on a fresh machine
// state, with the keys queued before, until it ends or asks for a key that is not there.
run_result run_program(std::vector<std::string> args);

// Frees what the last run left in the list.
void free_list();

std::string list_bytes();  // the records of the list, in list order, as stored
std::vector<std::string> list_names();  // lname of each record, blanks trimmed

// A recovery copy of the data file d/name in the fallback place under d/state (the tests
// point XDG_STATE_HOME there), named as the program names it.
void write_fallback_recover(const temp_dir &d, const std::string &name, const std::string &bytes);

// Every cell of the active video area, character and attribute, row by row.
std::vector<int> screen_cells();
// Opens the console and fills the whole screen with a different character and colour in
// every cell, as a caller's screen that a pop-up must give back exactly.
void scribble();
