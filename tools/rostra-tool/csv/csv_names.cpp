// The column names that other programs' CSV headers give each field: csv/columns.txt, a line
// a name, made into the table below at build time (csv/columns.cmake). A header's name is
// found by its key: letters in capitals (Latin, Greek and Cyrillic ones too), blanks,
// punctuation and "_" dropped, so "First Name", "first_name", "firstName" and "FIRST-NAME"
// are one name; a "client", "customer" or "contact" before a name the table knows is taken
// off ("customer_first_name"). Where two lines have one key, the first line's field holds.
// Google's, Outlook's English and Thunderbird's headers, with their numbered and set
// columns, are read by csv_map.cpp first.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "csv/csv.h"
#include "layout.h"

namespace {

struct line {
  const char *name, *field;
};

const line lines[] = {
#include "columns_table.inc"
};

struct named {
  const char *name;
  int value;
};

// The fields of columns.txt: phone ranks follow csv_map.cpp's (100 primary, 101 mobile, 103
// home, 104 work, 107 other, the pager and then the faxes last); the address sets are 101
// home, 102 business, 103 other. An address part without a set is the home one: Thunderbird's
// exports in several languages name the home city, region or postal code without a word for
// home ("Ville", "Cidade") beside a home street that has one, and they are one address.
const named phone_ranks[] = {
    {"primary", 100}, {"mobile", 101},    {"mobile2", 102},   {"home", 103},        {"business", 104},
    {"home2", 105},   {"business2", 106}, {"other", 107},     {"car", 108},         {"main", 109},
    {"callback", 110}, {"radio", 111},    {"assistant", 112}, {"isdn", 113},        {"tty", 114},
    {"telex", 115},   {"pager", 116},     {"homefax", 117},   {"businessfax", 118}, {"otherfax", 119},
    {"fax", 119},
};
const named address_sets[] = {{"address", 101}, {"home", 101}, {"business", 102}, {"other", 103}};
const named address_parts[] = {
    {"street", A_STREET}, {"street2", A_STREET2}, {"street3", A_STREET3}, {"pobox", A_POBOX},
    {"extended", A_EXTENDED}, {"city", A_CITY}, {"region", A_REGION}, {"postal", A_POSTAL},
    {"country", A_COUNTRY},
};

int value_of(const named *table, std::size_t n, const std::string &name) {
  for (std::size_t i = 0; i < n; ++i)
    if (name == table[i].name) return table[i].value;
  return -1;
}

// What a field of columns.txt fills (columns.cmake lets only these through); "else FIELD"
// is a name's other field.
column column_for(std::string f) {
  column c;
  if (f.compare(0, 5, "else ") == 0) f.erase(0, 5);
  if (f == "first" || f == "last") c.kind = col_kind::field, c.field = f == "first" ? FLD_FNAME : FLD_LNAME;
  else if (f == "full" || f == "display") c.kind = col_kind::full_name;
  else if (f == "middle") c.kind = col_kind::middle_name;
  else if (f == "fileas") c.kind = col_kind::file_as;
  else if (f == "company") c.kind = col_kind::org;
  else if (f == "category") c.kind = col_kind::categories;
  else if (f.compare(0, 6, "phone.") == 0) {
    c.kind = col_kind::phone, c.rank = value_of(phone_ranks, std::size(phone_ranks), f.substr(6));
  } else if (std::size_t dot = f.find('.'); dot != std::string::npos) {
    c.kind = col_kind::address, c.rank = value_of(address_sets, std::size(address_sets), f.substr(0, dot));
    c.part = value_of(address_parts, std::size(address_parts), f.substr(dot + 1));
    c.bare = f.compare(0, dot, "address") == 0;
  }
  return c;
}

// The capital of a small letter of Latin-1, Latin Extended-A, Greek or Cyrillic, and the
// ASCII form of a full-width letter or digit (as Japanese and Chinese headers may write
// them); any other character as it is.
char32_t capital(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && (c & 1)) return c - 1;
  if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && !(c & 1)) return c - 1;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c >= 0xFF21 && c <= 0xFF3A) return c - 0xFF21 + 'A';
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0xFF41 + 'A';
  if (c >= 0xFF10 && c <= 0xFF19) return c - 0xFF10 + '0';
  return c;
}

// Blanks and punctuation: ASCII's, Latin-1's signs, the general punctuation block, the CJK
// symbols (the ideographic blank and brackets), the katakana middle dot and the full-width
// forms of ASCII's punctuation.
bool dropped(char32_t c) {
  if (c < 0x80) return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
  return (c >= 0xA0 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) ||
         (c >= 0x3000 && c <= 0x303F) || c == 0x30FB || (c >= 0xFF01 && c <= 0xFF0F) ||
         (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65);
}

struct entry {
  std::string key;
  column c;
  bool otherwise;  // an "else FIELD" line
};

// The table by key, made once; a key's first line first.
const std::vector<entry> &table() {
  static const std::vector<entry> t = [] {
    std::vector<entry> v;
    for (const auto &l : lines)
      v.push_back({column_key(l.name), column_for(l.field), std::strncmp(l.field, "else ", 5) == 0});
    std::stable_sort(v.begin(), v.end(), [](const entry &a, const entry &b) { return a.key < b.key; });
    return v;
  }();
  return t;
}

// The key's field, and its other one when it has one.
bool find_key(const std::string &key, column &c, column *otherwise) {
  const auto &t = table();
  auto at = std::lower_bound(t.begin(), t.end(), key, [](const entry &e, const std::string &k) { return e.key < k; });
  bool found = false;
  for (; at != t.end() && at->key == key; ++at) {
    if (!at->otherwise && !found) c = at->c, found = true;
    else if (at->otherwise && otherwise && otherwise->kind == col_kind::none) *otherwise = at->c;
  }
  return found;
}

}  // namespace

std::string column_key(const std::string &name) {
  std::string k;
  for (std::size_t i = 0; i < name.size();) {
    char32_t cp = 0;
    int len = utf8_at(name, i, cp);
    if (!len) {  // not UTF-8: the byte as it is
      k += name[i++];
      continue;
    }
    i += std::size_t(len);
    if (!dropped(cp)) put_utf8(k, capital(cp));
  }
  return k;
}

bool known_column(const std::string &name, column &c, column *otherwise) {
  std::string key = column_key(name);
  if (key.empty()) return false;
  if (find_key(key, c, otherwise)) return true;
  for (const char *prefix : {"CLIENT", "CUSTOMER", "CONTACT"}) {
    std::size_t n = std::strlen(prefix);
    if (key.size() > n && key.compare(0, n, prefix) == 0 && find_key(key.substr(n), c, otherwise)) return true;
  }
  return false;
}
