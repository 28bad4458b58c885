// Input files read as a stream of lines (input.cpp): opened, read line by line whatever
// their line ends and UTF-16 form, closed, and named as messages show them.
#pragma once
#include <string>

#include "tool.h"

bool in_open(in_file &in, const std::string &path, std::string &error);
bool in_next(in_file &in, in_line &l);  // false at the end, or on an error (in.error)
// n bytes of the stream from offset at, which the file has kept in its buffer (in.keep).
std::string_view in_view(const in_file &in, std::uint64_t at, std::size_t n);
// The lines of [p, end), as in_next ends them; the last one may have no line end.
long in_count_lines(const char *p, const char *end);
void in_close(in_file &in);
std::string input_name(const std::string &path);
