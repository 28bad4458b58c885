// What the user says of a file's columns (--columns), the columns that say a row is a
// company, and the values that look like data rather than a column's name: a header line
// never holds them, and one in a column left out is named in a note.
#include <cstring>

#include "core/core.h"
#include "csv/csv.h"
#include "layout.h"

namespace {

// The words of --columns and what each fills; the phones in the import's order of choice.
struct word {
  const char *name;
  col_kind kind;
  int field, rank, part;
};
const word words[] = {
    {"last", col_kind::field, FLD_LNAME, 0, 0},        {"first", col_kind::field, FLD_FNAME, 0, 0},
    {"name", col_kind::full_name, 0, 0, 0},            {"company", col_kind::org, 0, 0, 0},
    {"is-company", col_kind::company_flag, 0, 0, 0},   {"category", col_kind::categories, 0, 0, 0},
    {"phone", col_kind::phone, 0, 100, 0},             {"mobile", col_kind::phone, 0, 101, 0},
    {"home", col_kind::phone, 0, 103, 0},              {"work", col_kind::phone, 0, 104, 0},
    {"fax", col_kind::phone, 0, 119, 0},               {"street", col_kind::address, 0, 100, A_STREET},
    {"street2", col_kind::address, 0, 100, A_STREET2}, {"city", col_kind::address, 0, 100, A_CITY},
    {"region", col_kind::address, 0, 100, A_REGION},   {"postal", col_kind::address, 0, 100, A_POSTAL},
    {"country", col_kind::address, 0, 100, A_COUNTRY},
};

std::string key(const std::string &s) {  // ASCII letters in capitals, ASCII blanks and punctuation dropped
  std::string k;
  for (char c : s) {
    if (c >= 'a' && c <= 'z') k += char(c - 32);
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80) k += c;
  }
  return k;
}

bool word_column(const std::string &w, column &c) {
  c = column();
  if (w.empty() || w == "-") return true;  // a column left out
  for (const auto &x : words)
    if (upper(w) == upper(x.name)) {
      c.kind = x.kind, c.field = x.field, c.rank = x.rank, c.part = x.part;
      return true;
    }
  return false;
}

std::string word_list() {
  std::string s;
  for (const auto &x : words) s += std::string(s.empty() ? "" : ", ") + x.name;
  return s;
}

// The digits of v, or -1 when v holds anything but digits and a phone's punctuation.
int phone_digits(const std::string &v) {
  int digits = 0;
  for (char c : v) {
    if (c >= '0' && c <= '9') ++digits;
    else if (!std::strchr(" +-().//", c)) return -1;
  }
  return digits;
}

// A date at the start of v: 1 to 4 digits, a separator, 1 or 2 digits, the same separator,
// 1 to 4 digits (2024-01-05, 05.01.2024, 1/5/24), a time or nothing after it.
bool looks_date(const std::string &v) {
  std::size_t i = 0;
  auto run = [&](std::size_t most) {
    std::size_t start = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9' && i - start < most) ++i;
    return i > start;
  };
  if (!run(4) || i >= v.size() || !std::strchr("-/.", v[i])) return false;
  char sep = v[i++];
  if (!run(2) || i >= v.size() || v[i] != sep) return false;
  ++i;
  return run(4) && (i == v.size() || v[i] == ' ' || v[i] == 'T');
}

std::vector<std::string> split_commas(const std::string &text) {
  std::vector<std::string> items(1);
  for (char ch : text) {
    if (ch == ',') items.emplace_back();
    else items.back() += ch;
  }
  return items;
}

}  // namespace

bool csv_columns_same(const std::string &a, const std::string &b) {
  std::string ka = key(a);
  return !ka.empty() && ka == key(b);
}

// "Nom=last,Prénom=first" or "last,first,,phone"; the field words as in words above.
bool csv_parse_columns(const std::string &text, csv_columns &out, std::string &error) {
  out = csv_columns();
  out.given = true;
  std::vector<std::string> items = split_commas(text);
  int named = 0, filled = 0;
  for (const auto &it : items) named += it.find('=') != std::string::npos, filled += !trim(it).empty();
  out.headerless = named == 0;
  if (named && named != filled) {
    error = "--columns takes NAME=FIELD pairs (a file with a header) or a FIELD for each column (a file without "
            "one), not both";
    return false;
  }
  for (const auto &it : items) {
    std::size_t eq = it.rfind('=');
    std::string w = trim(eq == std::string::npos ? it : it.substr(eq + 1));
    column c;
    if (!word_column(w, c)) {
      error = "--columns: " + quoted(w) + " is no field; the fields: " + word_list() + " (empty or - leaves a column out)";
      return false;
    }
    if (out.headerless) {
      out.columns.push_back(c);
    } else if (eq != std::string::npos) {
      if (key(it.substr(0, eq)).empty()) return error = "--columns: " + quoted(it) + " names no column", false;
      out.names.push_back(trim(it.substr(0, eq))), out.columns.push_back(c);
    }
  }
  return true;
}

// "Is Company", "is organisation", "company?", Odoo's "Is a Company": yes or no; "Type",
// "Contact Type", "Kind", Odoo's "Company Type": a company when the value says so.
// "Company?" is told from "Company" by its question mark.
bool company_flag_column(const std::string &name, column &c) {
  static const char *const flags[] = {"ISCOMPANY", "ISACOMPANY", "ISORGANISATION", "ISORGANIZATION",
                                      "ISORG",     "ISBUSINESS", "COMPANYFLAG"};
  static const char *const asked[] = {"COMPANY", "ORGANISATION", "ORGANIZATION", "BUSINESS"};
  static const char *const types[] = {"TYPE", "CONTACTTYPE", "COMPANYTYPE", "KIND", "ENTITYTYPE", "RECORDTYPE"};
  std::string k = key(name), t = trim(name);
  bool question = !t.empty() && t.back() == '?';
  for (const char *f : flags)
    if (k == f) return c = column(), c.kind = col_kind::company_flag, true;
  for (const char *f : asked)
    if (question && k == f) return c = column(), c.kind = col_kind::company_flag, true;
  for (const char *f : types)
    if (k == f) return c = column(), c.kind = col_kind::company_type, true;
  return false;
}

bool company_flag_set(const column &c, const std::string &value) {
  static const char *const yes[] = {"1", "YES", "Y", "TRUE", "T", "X", "OUI", "JA", "SI", "S\xC3\x8D"};
  static const char *const org[] = {"COMPANY", "ORGANISATION", "ORGANIZATION", "ORG", "BUSINESS"};
  std::string v = upper(trim(value));
  if (c.kind == col_kind::company_flag)
    for (const char *y : yes)
      if (v == y) return true;
  if (c.kind == col_kind::company_type)
    for (const char *o : org)
      if (v == o) return true;
  return false;
}

// Seven digits or more in a phone's characters, written as a phone is (a + or 0 first, or
// punctuation between the digits): "612 555 0147", "+4420...", not a customer number.
bool looks_phone(const std::string &raw) {
  std::string v = trim(raw);
  if (phone_digits(v) < 7 || looks_date(v)) return false;
  return v[0] == '+' || v[0] == '0' || v.find_first_of(" -().") != std::string::npos;
}

const char *looks_data(const std::string &raw) {
  std::string v = trim(raw);
  std::size_t at = v.find('@');
  if (at != std::string::npos && at > 0 && at + 1 < v.size() && v.find(' ') == std::string::npos)
    return "an e-mail address";
  if (looks_date(v)) return "a date";
  if (looks_phone(v)) return "a phone number";
  return nullptr;
}
