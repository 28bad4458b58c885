// Import (import.cpp): files of cards or rows read into the data file, the refused ones
// into a rejects file, with the run's report.
#pragma once
#include <string>
#include <vector>

#include "core/core.h"

struct import_opts {
  std::vector<std::string> files;
  std::string format, rejects;
  read_opts read;
  bool dry_run = false, strict = false;
};
int run_import(const import_opts &o);
