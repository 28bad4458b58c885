// What book/'s files share beneath its face: the one plain read of the data file
// (datastream.cpp), which the list's load and the stream of records both read by.
#pragma once
#include <cstddef>
#include <string>

#include "book/book.h"

// The words for a file that ends inside a record: got bytes after record count.
std::string partial_record(long count, std::size_t got);
// The data file opened as a plain read (a regular file, no lock), its length in size; false
// with errno set.
bool ds_start(data_stream &s, long long &size);
// The next whole record; null at the end, or on a failure with why set to its words.
const char *ds_read(data_stream &s, std::string &why);
