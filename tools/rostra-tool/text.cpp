// Text in and out of the record's fields: a value put into a blank-padded field (in code
// page 437, never cut), the phone number's rule, and a field got back as UTF-8 text.
#include <cstring>

#include "cp437.h"
#include "tool.h"

void blank_record(char *rec) {
  std::memset(rec, ' ', RECLEN);
  std::memcpy(rec + rec_field[FLD_PHONE].offset, phone_template, rec_field[FLD_PHONE].width);
}

// A value as a reason quotes it: shown safely, and a very long one only by its start.
std::string quoted(const std::string &value) {
  if (value.size() <= 60) return "\"" + shown(value) + "\"";
  std::size_t cut = 57;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + shown(value.substr(0, cut)) + "...\"";
}

// The code-page-437 bytes of a value for field k; false with the reason it cannot be stored.
static bool field_bytes(int k, const std::string &value, std::string &bytes, std::string &reason) {
  const recfield &f = rec_field[k];
  char32_t missing = 0;
  if (!to_cp437(value, bytes, missing)) {
    reason = std::string(f.name) + ": character " + char_name(missing) + " has no code page 437 form";
    return false;
  }
  if (int(bytes.size()) > f.width) {
    reason = std::string(f.name) + ": " + quoted(value) + " is " + std::to_string(bytes.size()) +
             " characters; the field holds " + std::to_string(f.width);
    return false;
  }
  return true;
}

bool put_field(char *rec, int k, const std::string &value, std::string &reason) {
  std::string bytes;
  if (!field_bytes(k, value, bytes, reason)) return false;
  const recfield &f = rec_field[k];
  std::memset(rec + f.offset, ' ', std::size_t(f.width));
  std::memcpy(rec + f.offset, bytes.data(), bytes.size());
  return true;
}

// Ten digits of a North American number (area code and exchange begin with 2-9), optionally
// with +1 or 1 before, written as one run of digits or grouped as the number is (3 and 7,
// or 3, 3 and 4 digits) with any punctuation between; "" when the value is not one.
static std::string nanp_digits(const std::string &v) {
  std::vector<std::string> groups;
  bool plus = false, after_digit = false;
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      if (!after_digit) groups.emplace_back();
      groups.back() += c;
      after_digit = true;
    } else if (c == '+' && groups.empty() && !plus) {
      plus = true, after_digit = false;
    } else if (std::strchr(" -.()/", c)) {
      after_digit = false;
    } else {
      return "";
    }
  }
  if (groups.empty()) return "";
  if (groups.size() > 1 && groups[0] == "1") groups.erase(groups.begin());
  else if (groups.size() == 1 && groups[0].size() == 11 && groups[0][0] == '1') groups[0].erase(0, 1);
  else if (plus) return "";
  std::string d, sizes;
  for (const auto &g : groups) d += g, sizes += std::to_string(g.size()) + " ";
  if (sizes != "10 " && sizes != "3 7 " && sizes != "3 3 4 ") return "";
  if (d[0] < '2' || d[3] < '2') return "";
  return d;
}

// The phone rule: a North American number in the form's template "(AAA)EEE-NNNN"; any other
// number as written when it fits, else with its blanks removed; else the record is refused.
// as_written (the tool's own files): the value exactly, as the form stored it, when it fits
// (a card changed by another program since may not).
bool put_phone(char *rec, const std::string &value, bool as_written, std::string &reason) {
  if (as_written && put_field(rec, FLD_PHONE, value, reason)) return true;
  std::string d = nanp_digits(value);
  if (!d.empty()) return put_field(rec, FLD_PHONE, "(" + d.substr(0, 3) + ")" + d.substr(3, 3) + "-" + d.substr(6), reason);
  std::string bytes, tight;
  char32_t missing = 0;
  if (!to_cp437(value, bytes, missing) || bytes.size() <= 14) return put_field(rec, FLD_PHONE, value, reason);
  for (char c : value)
    if (c != ' ') tight += c;
  if (to_cp437(tight, bytes, missing) && bytes.size() <= 14) return put_field(rec, FLD_PHONE, tight, reason);
  reason = "phone: " + quoted(value) + " does not fit the 14 characters, even without its blanks";
  return false;
}

// Field k as text without its trailing blanks: its code-page-437 bytes as the program shows
// them. odd: a byte outside 20h-7Eh and 80h-FFh (a control code, only in files made
// elsewhere), which an import does not make.
std::string get_field(const char *rec, int k, bool *odd) {
  const recfield &f = rec_field[k];
  int len = f.width;
  while (len > 0 && rec[f.offset + len - 1] == ' ') --len;
  std::string s;
  for (int i = 0; i < len; ++i) {
    auto c = static_cast<unsigned char>(rec[f.offset + i]);
    if (c >= 0x20 && c <= 0x7E) {
      s += char(c);
    } else {
      put_utf8(s, pc::cp437_to_unicode(c));
      if (odd && (c < 0x20 || c == 0x7F)) *odd = true;
    }
  }
  return s;
}

std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

bool vcf_name(const std::string &name) {
  return !name.empty() && name[0] != '.' && name.size() >= 5 && upper(name.substr(name.size() - 4)) == ".VCF";
}

std::string trim(const std::string &s) {
  std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string join_nonempty(const std::vector<std::string> &parts, const char *sep) {
  std::string s;
  for (const auto &p : parts) {
    if (p.empty()) continue;
    if (!s.empty()) s += sep;
    s += p;
  }
  return s;
}

// The add form stores nothing when both names are blank; an import refuses such a record.
bool check_name(const char *rec, std::string &reason) {
  static const char blanks[KEYLEN + 1] = "                         ";
  if (qkeycomp(rec, blanks) != 0) return true;
  reason = "no last name and no first name; such a record cannot be stored";
  return false;
}

// The name a record goes by in the report: "last, first".
std::string name_of(const char *rec) {
  return join_nonempty({get_field(rec, FLD_LNAME), get_field(rec, FLD_FNAME)}, ", ");
}

// Names from one line of text (a vCard's FN, a CSV's full name): the last word is the last
// name, the words before it the first name.
bool put_full_name(char *rec, const std::string &full, std::string &reason) {
  std::string fn = trim(full);
  std::size_t sp = fn.find_last_of(' ');
  std::string last = sp == std::string::npos ? fn : fn.substr(sp + 1);
  std::string first = sp == std::string::npos ? "" : trim(fn.substr(0, sp));
  return put_field(rec, FLD_LNAME, last, reason) && put_field(rec, FLD_FNAME, first, reason);
}

// A company in the list's own convention, as the label printing reads it: "*" and the first
// nine characters of the name in the last-name field, the rest in the first-name field.
bool put_company(char *rec, const std::string &org, std::string &reason) {
  std::string bytes;
  char32_t missing = 0;
  std::string name = trim(org);
  if (!to_cp437(name, bytes, missing)) {
    reason = "company name: character " + char_name(missing) + " has no code page 437 form";
    return false;
  }
  const std::size_t room = KEYLEN - 1, in_last = std::size_t(rec_field[FLD_LNAME].width) - 1;
  if (bytes.size() > room) {
    reason = "company name " + quoted(name) + " is " + std::to_string(bytes.size()) +
             " characters; the two name fields hold " + std::to_string(room) + " after the \"*\"";
    return false;
  }
  std::memset(rec, ' ', KEYLEN);
  rec[rec_field[FLD_LNAME].offset] = '*';
  std::memcpy(rec + 1, bytes.data(), bytes.size() < in_last ? bytes.size() : in_last);
  if (bytes.size() > in_last)
    std::memcpy(rec + rec_field[FLD_FNAME].offset, bytes.data() + in_last, bytes.size() - in_last);
  return true;
}
