// An input in memory read through the import's own reader, and what the reader handed on:
// the records (as the query prints them), the refusals, the notes, the values stored in
// another form, or why the file could not be read on.
#pragma once
#include <string>
#include <vector>

#include "core/core.h"

struct sample_result {
  std::vector<std::string> kept, refused, notes, changes;
  std::string error;
};

sample_result read_sample(const std::string &format, const std::string &text, read_opts o = {});
