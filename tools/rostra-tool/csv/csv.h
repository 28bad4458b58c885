// CSV: records written as rows and rows read (csv.cpp), the header's mapping of columns to
// fields with a row made into a record (csv_map.cpp), other programs' column names (csv_names.cpp).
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
// them): they are named in the note with the columns that fill nothing.
enum class col_kind { none, field, full_name, org, categories, phone, address, middle_name, file_as };
enum addr_part { A_STREET, A_STREET2, A_STREET3, A_POBOX, A_EXTENDED, A_CITY, A_REGION, A_POSTAL, A_COUNTRY,
                 A_FORMATTED, A_PARTS };
struct column {
  col_kind kind = col_kind::none;
  int field = -1;  // col_kind::field: which one
  int rank = 0;    // col_kind::phone: lower is taken first; col_kind::address: the address set
  int part = 0;    // col_kind::address: an addr_part
  bool block = false;  // a set's "... Address" column: its street, or its formatted block
};

struct csv_map {
  std::vector<column> columns;
  std::vector<std::string> names;  // of the columns, as the header has them
  bool own = false;       // the tool's own header: values exactly as written
  std::string unmapped;   // the columns that fill nothing, for one note
  long categ_blank = 0;   // rows whose categories did not fit, and the first such category
  std::string categ_example;
};

// The columns of a header (values in UTF-8); false with the error when no column names.
bool csv_map_header(const std::vector<std::string> &names, const std::string &raw, csv_map &map, std::string &error);
bool csv_map_record(csv_map &map, const std::vector<std::string> &values, char *rec, std::string &reason,
                    std::vector<field_change> &changes);
const char *field_label(int k);  // the own header's name of field k
// Column names of other programs' headers, in one table (csv/columns.txt, looked up by
// csv_names.cpp): case, blanks, punctuation and "_" ignored, and a "client", "customer" or
// "contact" before the name taken off.
std::string column_key(const std::string &name);
bool known_column(const std::string &name, column &c);
