// The companion tool's shared types and routines: records read from input files, the
// problems found in them, and the routines each file of the tool gives the others.
#pragma once
#include <string>
#include <vector>

#include "rostra.h"

// Exit codes of the tool.
constexpr int EXIT_MATCH_NONE = 1;  // query: nothing matched
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_DATA = 3;        // the data file or an input file could not be used

// The eight fields of a record in stored order: name, offset, width.
struct field_def {
  const char *name;
  int offset, width;
};
extern const field_def fields[8];
enum { F_LNAME, F_FNAME, F_CATEG, F_PHONE, F_ADDR1, F_ADDR2, F_ADDR3, F_UDATE };
extern const char phone_template[15];  // what the add form puts in a new record's phone

// One line of an input file, without its line end, and its number (from 1).
struct in_line {
  std::string text;
  int number;
};

// One record made from an input file: its 120 stored bytes and where it came from.
struct entry {
  char rec[RECLEN];
  std::string where;  // "FILE line N"
};

// What was found wrong in an input file: errors stop the import, notes do not.
struct problems {
  std::vector<std::string> errors, notes;
};

// Input text: text.cpp
bool read_lines(const std::string &name, std::vector<in_line> &lines, std::string &error);
void blank_record(char *rec);
bool put_field(char *rec, int k, const std::string &value, const std::string &where, problems &pr);
std::string get_field(const char *rec, int k, bool *odd = nullptr);
std::string upper(std::string s);
std::string join_nonempty(const std::vector<std::string> &parts, const char *sep);
bool check_name(const char *rec, const std::string &where, problems &pr);
std::string line_ref(const std::string &file, int number);

// vCard 4.0: vcard.cpp
std::string vcard_escape(const std::string &value);
std::string vcard_fold(const std::string &line);
std::string vcard_card(const char *rec);
std::vector<std::string> vcard_split(const std::string &value, char sep);
std::string vcard_unescape(const std::string &value);
void vcard_read(const std::string &file, const std::vector<in_line> &lines, std::vector<entry> &out,
                problems &pr);
std::string udate_to_rev(const char *udate);

// CSV: csv.cpp
std::string csv_quote(const std::string &value);
std::string csv_header();
std::string csv_row(const char *rec);
void csv_read(const std::string &file, const std::vector<in_line> &lines, std::vector<entry> &out,
              problems &pr);

// The data file and the list: datafile.cpp
bool data_load(bool take_lock, bool must_exist);
int data_import(const std::vector<entry> &in, bool dry_run);
extern int replace_sw;  // the answer the tool gives to "Record exist.  Replace?"

// Look-up: query.cpp
std::string query_line(const char *rec);
std::string query_header();
bool name_matches(const char *rec, const std::string &text);
bool phone_matches(const char *rec, const std::string &digits);
std::string digits_of(const std::string &s);

// Messages of the record store: hooks.cpp
std::string last_message();  // the last non-blank store message, trimmed
int last_message_errno();
const char *last_message_id();  // which message it was (msg_in_use, msg_changed, ...)
void tool_error(const std::string &text);  // "rostra-tool: text" on standard error
