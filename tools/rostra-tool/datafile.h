// The data file and the list for the tool (datafile.cpp): loaded with or without its lock,
// opened for an import, saved, and why a save was refused in words.
#pragma once
#include <string>

bool data_load(bool take_lock, bool must_exist);
bool data_open_for_import();
bool data_save();
// Why save_to_disk refused or failed, in words for the command line (from q_result): "is
// in use by another program", "was changed by another program meanwhile" or "could not be
// written (why)".
std::string save_refused();
