// What the export's files share (export/: record_out.cpp, out_buffer.cpp, stream_cmds.cpp,
// query.cpp): the output gathered in one buffer, and a record's card, CSV row or query line
// written straight into it (the card by vcard_card's own writer), with no text made on the
// heap.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include "export/export.h"
#include "layout.h"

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
std::string csv_row(const char *rec);     // the same bytes as csv_out and query_out, on a string
std::string query_line(const char *rec);
bool name_found(const char *rec, const std::string &upper_text);  // the text with a to z as A to Z
bool phone_found(const char *rec, const std::string &digits);
bool field_odd(const char *rec);  // a control code in a field (an import refuses such)

// Look-up (query.cpp): the header a query prints, and a record matched by name or by the
// digits of its phone.
std::string query_header();
bool name_matches(const char *rec, const std::string &text);
bool phone_matches(const char *rec, const std::string &digits);
