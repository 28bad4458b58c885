// Export into a directory of cards (vdir.cpp): one card file for each record, written
// as one batch.
#pragma once
#include <string>

int vdir_export(const std::string &dir);
