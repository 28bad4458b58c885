// Test support: runs the program in-process on the headless machine, and builds records
// and data files.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "headless.h"
#include "rostra.h"

struct run_result {
  int exit_code = -1;       // -1: still running when the keys ran out
  bool out_of_keys = false;
};

// Runs the program with these arguments (the program's name is added) on a fresh machine
// state, with the keys queued before, until it ends or asks for a key that is not there.
run_result run_program(std::vector<std::string> args);

// Frees what the last run left in the list.
void free_list();

// A 120-byte stored record; fields are blank-padded (or cut) to their widths.
std::string record(const std::string &lname, const std::string &fname = "", const std::string &phone = "",
                   const std::string &addr1 = "", const std::string &addr2 = "", const std::string &categ = "",
                   const std::string &addr3 = "", const std::string &udate = "");
std::string list_bytes();  // the records of the list, in list order, as stored
std::vector<std::string> list_names();  // lname of each record, blanks trimmed

// Every cell of the active video area, character and attribute, row by row.
std::vector<int> screen_cells();
// Opens the console and fills the whole screen with a different character and colour in
// every cell, as a caller's screen that a pop-up must give back exactly.
void scribble();

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);

// A fresh directory under /tmp, removed with everything in it at the end of the test.
struct temp_dir {
  std::string path;
  temp_dir();
  ~temp_dir();
  std::string file(const std::string &name) const { return path + "/" + name; }
};
