// The rows of the CSV column names' table test: a row per program and language, each a
// handful of that program's own column names and the field each fills, checked against what
// the table (csv/columns.txt) makes of each name.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "csv/csv.h"
#include "layout.h"

namespace column_rows {

struct want {
  col_kind kind;
  int field = -1, rank = 0, part = 0;
};
inline const want FIRST{col_kind::field, FLD_FNAME}, LAST{col_kind::field, FLD_LNAME}, FULL{col_kind::full_name},
    ORG{col_kind::org}, CAT{col_kind::categories};
// The phone ranks and address sets of csv_map.cpp's order of choice.
enum { PRIMARY = 100, MOBILE = 101, HOME_TEL = 103, WORK_TEL = 104, OTHER_TEL = 107, WORK_FAX = 118 };
enum { HOME = 101, WORK = 102, OTHER = 103 };
inline want tel(int rank) { return {col_kind::phone, -1, rank}; }
inline want adr(int set, int part) { return {col_kind::address, -1, set, part}; }

struct program_row {
  const char *program;
  std::vector<std::pair<const char *, want>> columns;
};

inline void check_rows(const program_row *rows, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    for (const auto &[name, w] : rows[i].columns) {
      const char *p = rows[i].program;
      column c;
      ASSERT_TRUE(known_column(name, c)) << p << ": " << name;
      EXPECT_EQ(c.kind, w.kind) << p << ": " << name;
      if (w.kind == col_kind::field) EXPECT_EQ(c.field, w.field) << p << ": " << name;
      if (w.kind == col_kind::phone || w.kind == col_kind::address) EXPECT_EQ(c.rank, w.rank) << p << ": " << name;
      if (w.kind == col_kind::address) EXPECT_EQ(c.part, w.part) << p << ": " << name;
    }
}

}  // namespace column_rows
