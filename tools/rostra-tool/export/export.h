// Export and look-up, the face of export/: every record of the data file to standard output
// as vCard 4.0 or CSV, or one card a file into a directory, and the records a query finds
// printed one a line.
#pragma once
#include <string>

int export_stream(bool vcard);  // standard output, vCard or CSV (stream_cmds.cpp)
int query_stream(bool by_phone, const std::string &what, bool header);
// A directory of cards (vdir.cpp): one card file for each record, written as one batch.
int vdir_export(const std::string &dir);
std::string digits_of(const std::string &s);  // the digits of a phone number (query.cpp)
