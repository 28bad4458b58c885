// CSV: records written as rows and rows read (csv.cpp), the header's mapping of columns to
// fields with a row made into a record (csv_map.cpp), other programs' column names (csv_names.cpp),
// the user's --columns, company flags and values that look like data (csv_columns.cpp).
#pragma once
#include <string>
#include <vector>

#include "core/core.h"

std::string csv_quote(const std::string &value);
std::string csv_header();
bool csv_read(in_file &in, const read_opts &o, sink &s);

// One row of the file: its values as they were (undecoded), its lines for the rejects file.
struct row_in {
  std::vector<std::string> cells;
  std::string raw, problem;  // problem: why the row is not well formed, or ""
  long line = 0;
};

bool csv_next(in_file &in, char delim, row_in &row);

// What a column of the header fills.
// middle_name and file_as are known names that fill no field of the record (it has none for
// them): they are named in the note with the columns that fill nothing. company_flag: a
// yes/no column ("Is Company"); company_type: a kind column ("Type") whose value names a
// company or a person.
enum class col_kind { none, field, full_name, org, categories, phone, address, middle_name, file_as, company_flag,
                      company_type };
enum addr_part { A_STREET, A_STREET2, A_STREET3, A_POBOX, A_EXTENDED, A_CITY, A_REGION, A_POSTAL, A_COUNTRY,
                 A_FORMATTED, A_PARTS };
struct column {
  col_kind kind = col_kind::none;
  int field = -1;  // col_kind::field: which one
  int rank = 0;    // col_kind::phone: lower is taken first; col_kind::address: the address set
  int part = 0;    // col_kind::address: an addr_part
  bool block = false;  // a set's "... Address" column: its street, or its formatted block
  bool bare = false;   // an address part named without a set (taken as the home one)
};

struct csv_map {
  std::vector<column> columns;
  std::vector<std::string> names;  // of the columns, as the header has them
  bool own = false;       // the tool's own header: values exactly as written
  std::string unmapped;   // the columns that fill nothing, for one note
  std::string twice;      // the columns left out because an earlier one fills the same
  bool person = false;    // a column holds a person's name (last, first or full name)
  bool headerless = false;  // --columns gave the columns of a file without a header
  std::vector<bool> phone_noted;  // a column left out that was named for holding a phone
  long categ_blank = 0;   // rows whose categories did not fit, and the first such category
  std::string categ_example;
};

// What --columns says: a field for each named column of a header ("Nom=last"), or for each
// column in turn of a file without a header ("last,first,,phone").
struct csv_columns {
  bool given = false, headerless = false;
  std::vector<std::string> names;  // the header's column names (with a header)
  std::vector<column> columns;     // what each fills
};
bool csv_parse_columns(const std::string &text, csv_columns &out, std::string &error);
bool csv_columns_same(const std::string &a, const std::string &b);  // case, blanks, punctuation ignored
bool company_flag_column(const std::string &name, column &c);
bool company_flag_set(const column &c, const std::string &value);
bool looks_phone(const std::string &v);
const char *looks_data(const std::string &v);  // "a phone number", "an e-mail address", "a date", or nullptr

// The columns of a header (values in UTF-8), with what --columns says of them; false with
// the error when no column holds a name.
bool csv_map_header(const std::vector<std::string> &names, const std::string &raw, const csv_columns &given,
                    csv_map &map, std::string &error);
void csv_map_headerless(const csv_columns &given, csv_map &map);
bool csv_map_record(csv_map &map, const std::vector<std::string> &values, char *rec, std::string &reason,
                    std::vector<field_change> &changes);
const char *field_label(int k);  // the own header's name of field k
// Column names of other programs' headers, in one table (csv/columns.txt, looked up by
// csv_names.cpp): case, blanks, punctuation and "_" ignored, and a "client", "customer" or
// "contact" before the name taken off.
// A name that means one field in one program and another in another ("Nom": French
// Outlook's last name, Catalan Thunderbird's first name) has the second as otherwise: what
// it fills where another column of the header fills the first.
std::string column_key(const std::string &name);
bool known_column(const std::string &name, column &c, column *otherwise = nullptr);
