// Export and query as streams: the data file read a record at a time through a fixed
// buffer, the output gathered in one buffer of its own, and a record's card, CSV row or
// query line written straight into it, byte for byte what vcard_card, csv_row and
// query_line give, with no text made on the heap.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include "layout.h"

// The data file, read in whole records: at most limit of them (-1: to its end).
struct data_stream {
  int fd = -1;
  long count = 0, limit = -1;  // records handed out so far
  std::size_t pos = 0, len = 0;
  bool failed = false;  // a read error, or a partial record at the end (told already)
  char buf[RECLEN * 512];
};
bool ds_open(data_stream &s);                 // database, as a plain read without the lock
const char *ds_next(data_stream &s);          // the next record; null at the end or on a failure
bool ds_rewind(data_stream &s, long limit);  // back to the first record, for another pass
void ds_close(data_stream &s);

// Standard output (or the file given) through one buffer.
void out_put(const char *s, std::size_t n);
void out_flush();
char *out_room(std::size_t n);  // room for n bytes (at most 4 KiB) at the buffer's end
void out_used(std::size_t n);   // of which n now hold output
void out_to(std::FILE *f);

// A record's forms, into the output: record_out.cpp
void card_out(const char *rec, long place);  // vCard 4.0 with the UID of its place among equal keys
void csv_out(const char *rec);
void query_out(const char *rec);
bool name_found(const char *rec, const std::string &upper_text);  // the text with a to z as A to Z
bool phone_found(const char *rec, const std::string &digits);
bool field_odd(const char *rec);  // a control code in a field (an import refuses such)

// The commands over the stream: stream_cmds.cpp
int export_stream(bool vcard);
int query_stream(bool by_phone, const std::string &what, bool header);
