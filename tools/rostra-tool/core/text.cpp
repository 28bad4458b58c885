// Text in and out of the record's fields: a value put into a blank-padded field (in code
// page 437, never cut), the phone number's rule, and a field got back as UTF-8 text.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/core.h"
#include "layout.h"
#include "platform/machine/cp437.h"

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

std::string change_line(const field_change &c, const std::string &who) {
  if (std::strcmp(c.how, "form") == 0) return "";
  std::string field = c.field == FLD_COMPANY ? "company name" : rec_field[c.field].name;
  if (std::strcmp(c.how, "left out") == 0)
    return "left out: " + who + ": " + field + " " + quoted(c.from) +
           (c.field == FLD_ADDR3 ? " (the locale's own country)" : " (no number that fits the 14 characters)");
  return "stored as: " + who + ": " + field + " " + quoted(c.from) + " as " + quoted(c.to) + " (" + c.how + ")";
}

// Where the values put into fields note their changes: the innermost change_log's list, each
// reading thread its own; none outside a log.
static thread_local std::vector<field_change> *change_to = nullptr;
thread_local std::uint64_t record_source = 0;

// One more value into a hash of values, its end marked by the mixing (so "ab","c" and
// "a","bc" differ).
std::uint64_t source_mix(std::uint64_t h, std::string_view value) {
  h = (h ^ std::hash<std::string_view>()(value)) * 0x9E3779B97F4A7C15ull;
  return h ^ h >> 31;
}

bool strict_values = false;

change_log::change_log(std::vector<field_change> &to) : was(change_to) {
  to.clear();
  change_to = &to;
}
change_log::~change_log() { change_to = was; }

static void changed(int k, const std::string &from, const std::string &to, const char *how) {
  if (change_to) change_to->push_back(field_change{k, from, to, how});
}
static std::size_t changes_noted() { return change_to ? change_to->size() : 0; }
static void changes_back_to(std::size_t n) {
  if (change_to) change_to->resize(n);
}

// The place to cut a value of code-page-437 bytes to width: before the last blank, hyphen
// or comma that keeps at least half the width, else at the width.
static std::size_t cut_at(const std::string &bytes, std::size_t width) {
  for (std::size_t p = width; p >= (width + 1) / 2 && p > 0; --p)
    if (bytes[p] == ' ' || bytes[p] == '-' || bytes[p] == ',') return p;
  return width;
}

static std::string cut(const std::string &bytes, std::size_t width) {
  std::string s = bytes.substr(0, cut_at(bytes, width));
  while (!s.empty() && (s.back() == ' ' || s.back() == ',' || s.back() == '-')) s.pop_back();
  return s;
}

// A value too wide for field k made to fit: a last name by its particles (names.cpp), an
// address line through the postal abbreviations, a country as its code (left out when it
// is the user's own), then cut.
// how: what was done.
static std::string shortened(int k, std::string bytes, const char *&how) {
  std::size_t width = std::size_t(rec_field[k].width);
  how = "shortened";
  if (k == FLD_ADDR1 || k == FLD_ADDR2) {
    if (abbreviate_line(bytes, width)) return bytes;
  } else if (k == FLD_LNAME) {
    bytes = last_name_to_fit(bytes, width);
    if (bytes.size() <= width) return bytes;
  } else if (k == FLD_ADDR3) {
    std::string code;
    if (country_code(bytes, code)) {
      if (code == locale_country()) return how = "left out", std::string();
      return code;
    }
  }
  return cut(bytes, width);
}

// Code-page-437 bytes as UTF-8 text.
static std::string utf8_of(const std::string &bytes) {
  std::string s;
  for (unsigned char c : bytes) put_utf8(s, c < 0x80 ? char32_t(c) : pc::cp437_to_unicode(c));
  return s;
}

// The code-page-437 bytes of a value for field k; false with the reason it cannot be
// stored. A value too wide is shortened, and one with characters the code page lacks is
// transliterated (how says so), unless values are kept strictly.
static bool field_bytes(int k, std::string_view value, std::string &bytes, const char *&how, std::string &reason) {
  const recfield &f = rec_field[k];
  char32_t missing = 0;
  bool translit = false;
  how = nullptr;
  if (!to_cp437(value, bytes, missing, &translit)) {
    reason = std::string(f.name) + ": character " + char_name(missing) + " has no code page 437 form";
    return false;
  }
  if (translit && strict_values) {
    reason = std::string(f.name) + ": " + quoted(std::string(value)) + " would be stored as " + quoted(utf8_of(bytes)) +
             ": code page 437 lacks some of its characters";
    return false;
  }
  if (translit) how = "transliterated";
  if (int(bytes.size()) > f.width) {
    if (strict_values || k == FLD_PHONE) {  // a number is never cut: put_phone's business
      reason = std::string(f.name) + ": " + quoted(std::string(value)) + " is " + std::to_string(bytes.size()) +
               " characters; the field holds " + std::to_string(f.width);
      return false;
    }
    bytes = shortened(k, bytes, how);
  }
  return true;
}

static void put_bytes(char *rec, int k, const std::string &bytes) {
  const recfield &f = rec_field[k];
  std::memset(rec + f.offset, ' ', std::size_t(f.width));
  std::memcpy(rec + f.offset, bytes.data(), bytes.size());
}

bool put_field(char *rec, int k, std::string_view value, std::string &reason) {
  const recfield &f = rec_field[k];
  char fit[32];  // wider than any field
  static_assert(KEYLEN <= sizeof fit, "a field fits the buffer");
  const int n = cp437_fit(value, fit, std::size_t(f.width));
  if (n >= 0) {  // nothing to note: the field is the value
    std::memcpy(rec + f.offset, fit, std::size_t(n));
    std::memset(rec + f.offset + n, ' ', std::size_t(f.width - n));
    return true;
  }
  std::string bytes;
  const char *how = nullptr;
  if (!field_bytes(k, value, bytes, how, reason)) return false;
  put_bytes(rec, k, bytes);
  if (how) changed(k, std::string(value), get_field(rec, k), how);
  return true;
}

// Ten digits of a North American number (area code and exchange begin with 2-9), written
// as one run of digits or grouped as the number is (3 and 7, or 3, 3 and 4 digits) with any
// punctuation between; "" when the value is not one. Eleven digits beginning with 1 are
// one only with a sign of it (many countries' numbers have eleven digits and begin with 1,
// China's mobiles among them): +1, the 1-AAA-EEE-NNNN shape (any punctuation), the area
// code in parentheses after the 1 ("1 (AAA) ..."), or na_country, a North American
// country in the address.
static std::string nanp_digits(const std::string &v, bool na_country) {
  // Read in place: at most four groups (the "1" and three) and eleven digits can be one.
  int group[4], groups = 0, n = 0;
  bool paren[4];  // the group came right after a "("
  char d[11];
  bool plus = false, after_digit = false, open = false;
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      if (!after_digit) {
        if (groups == 4) return "";
        paren[groups] = open, group[groups++] = 0;
      }
      if (n == 11) return "";
      d[n++] = c, ++group[groups - 1];
      after_digit = true;
    } else if (c == '+' && groups == 0 && !plus) {
      plus = true, after_digit = false;
    } else if (c == ' ' || c == '-' || c == '.' || c == '(' || c == ')' || c == '/' || c == '\0') {
      after_digit = false, open = c == '(';  // the punctuation between groups (strchr's set, its end included)
    } else {
      return "";
    }
  }
  if (groups == 0) return "";
  int from = 0, skip = 0;  // the groups and digits before the number's own
  if (groups > 1 && group[0] == 1 && d[0] == '1') from = 1, skip = 1;
  else if (groups == 1 && group[0] == 11 && d[0] == '1') group[0] = 10, skip = 1;
  else if (plus) return "";
  const int k = groups - from, *g = group + from;
  bool sizes = (k == 1 && g[0] == 10) || (k == 2 && g[0] == 3 && g[1] == 7) || (k == 3 && g[0] == 3 && g[1] == 3 && g[2] == 4);
  if (!sizes) return "";
  if (skip && !plus && !na_country && !(from == 1 && (k == 3 || paren[1]))) return "";
  if (d[skip] < '2' || d[skip + 3] < '2') return "";
  return std::string(d + skip, 10);
}

bool leading_one(const std::string &number) {
  for (char c : number) {
    if (c >= '0' && c <= '9') return c == '1';
    if (c == '+') return false;
  }
  return false;
}

// "+44 (0)20 7946 0018": after the country code, the trunk 0 dialled only inside the country,
// in parentheses; the number without it ("+44 20 7946 0018"); "" when there is none.
// Italy's and San Marino's 0 is dialled from abroad too: theirs stays.
static std::string without_trunk(const std::string &v) {
  if (v.empty() || v[0] != '+') return "";
  std::size_t i = 1;
  while (i < v.size() && i <= 4 && v[i] >= '0' && v[i] <= '9') ++i;
  if (i == 1 || i > 4) return "";  // a country code has one to three digits
  const std::string code = v.substr(1, i - 1);
  std::size_t j = i;
  while (j < v.size() && v[j] == ' ') ++j;
  if (v.compare(j, 3, "(0)") != 0 || code == "39" || code == "378") return "";
  std::size_t k = j + 3;
  while (k < v.size() && v[k] == ' ') ++k;
  return v.substr(0, j) + v.substr(k);
}

// Whether a value fits the phone field as it is; its bytes when it does.
static bool phone_fits(const std::string &value, std::string &bytes) {
  char32_t missing = 0;
  return to_cp437(value, bytes, missing) && bytes.size() <= std::size_t(rec_field[FLD_PHONE].width);
}

// A number without its extension ("x102", "ext. 5", "ext=5", "extension 5", "#5" at its
// end); "" when it has none.
static std::string without_extension(const std::string &v) {
  std::size_t end = v.size();
  while (end > 0 && v[end - 1] >= '0' && v[end - 1] <= '9') --end;
  if (end == v.size()) return "";
  std::size_t p = end;
  while (p > 0 && (v[p - 1] == ' ' || v[p - 1] == '.' || v[p - 1] == '=' || v[p - 1] == ':')) --p;
  std::string before = upper(v.substr(0, p));
  for (const char *mark : {"EXTENSION", "EXT", "X", "#", "DURCHWAHL", "DW"}) {
    std::size_t n = std::strlen(mark);
    if (before.size() <= n || before.compare(before.size() - n, n, mark) != 0) continue;
    std::string number = v.substr(0, before.size() - n);
    while (!number.empty() && std::strchr(" ;,", number.back())) number.pop_back();
    return number;
  }
  return "";
}

// The digits of a number with a leading "+" kept, its punctuation and blanks dropped; ""
// when anything else is in it (letters: no number at all).
static std::string bare_number(const std::string &v) {
  std::string d;
  for (char c : v) {
    if (c >= '0' && c <= '9') d += c;
    else if (c == '+' && d.empty()) d += c;
    else if (!std::strchr(" -./()", c)) return "";
  }
  return d.find_first_of("0123456789") == std::string::npos ? "" : d;
}

// Whether a number is stored as it is and reads back the same: printable ASCII that fits
// the phone field and ends in no blank.
static bool phone_as_written(const std::string &v) {
  return v.size() <= std::size_t(rec_field[FLD_PHONE].width) && (v.empty() || v.back() != ' ') &&
         std::all_of(v.begin(), v.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// What the report says of a number stored without its trunk 0, by what the rule did after.
static const char *trunk_how(const char *how) {
  if (!how || !std::strcmp(how, "form")) return "trunk 0 dropped";
  if (!std::strcmp(how, "shortened")) return "trunk 0 dropped, shortened";
  return "trunk 0 dropped, transliterated";
}

// The phone rule on value v; from: the number as the input has it (the report's), trunk:
// v is from without its trunk 0.
static bool phone_rule(char *rec, const std::string &v, const std::string &from, bool trunk, bool na_country,
                       std::string &reason) {
  std::string bytes, tight;
  auto store = [&](const std::string &x, const char *how) {
    const std::size_t before = changes_noted();
    if (!put_field(rec, FLD_PHONE, x, reason)) return false;
    changes_back_to(before);  // one note for the phone, from the value as written
    if (trunk) how = trunk_how(how);
    const std::string stored = phone_as_written(x) ? x : get_field(rec, FLD_PHONE);
    if (stored != from) changed(FLD_PHONE, from, stored, how);
    return true;
  };
  auto nanp = [](const std::string &d) {
    std::string form = "(   )   -    ";
    form.replace(1, 3, d, 0, 3).replace(5, 3, d, 3, 3).replace(9, 4, d, 6, 4);
    return form;
  };
  std::string d = nanp_digits(v, na_country);
  if (!d.empty()) return store(nanp(d), "form");
  if (phone_as_written(v)) return trunk ? store(v, nullptr) : put_field(rec, FLD_PHONE, v, reason);  // most: nothing to note
  char32_t missing = 0;
  if (!to_cp437(v, bytes, missing) || phone_fits(v, bytes)) return store(v, "transliterated");
  for (char c : v)
    if (c != ' ') tight += c;
  if (phone_fits(tight, bytes)) return store(tight, "shortened");
  if (strict_values) {
    reason = "phone: " + quoted(from) + " does not fit the 14 characters, even without its blanks";
    return false;
  }
  std::string bare = bare_number(v), base = without_extension(v);
  if (!bare.empty() && phone_fits(bare, bytes)) return store(bare, "shortened");
  if (!base.empty()) {
    d = nanp_digits(base, na_country);
    if (!d.empty()) return store(nanp(d), "shortened");
    if (phone_fits(base, bytes)) return store(base, "shortened");
    if (!bare_number(base).empty() && phone_fits(bare_number(base), bytes)) return store(bare_number(base), "shortened");
  }
  if (bare.empty() && (base.empty() || bare_number(base).empty()))
    reason = "phone: " + quoted(from) + " is not a phone number, and too long for the 14 characters";
  else
    reason = "phone: " + quoted(from) + " does not fit the 14 characters, even without its punctuation and extension";
  return false;
}

// The phone rule: a North American number in the form's template "(AAA)EEE-NNNN"; any other
// number as written when it fits (a trunk "(0)" after its country code dropped), else with
// its blanks removed; else (unless values are kept strictly) without its punctuation, then
// without its extension. A number is never cut: one that does not fit is refused. Each change
// but the template's (which stands for +1) is named. as_written (the tool's own files): the
// value exactly, as the form stored it, when it fits (a card changed by another program since
// may not). Values kept strictly keep their trunk 0.
bool put_phone(char *rec, const std::string &value, bool as_written, std::string &reason, bool na_country) {
  std::string bytes;
  if (as_written && phone_fits(value, bytes)) {
    const std::size_t before = changes_noted();
    if (!put_field(rec, FLD_PHONE, value, reason)) return false;
    changes_back_to(before);
    return true;
  }
  const std::string trunkless = strict_values ? std::string() : without_trunk(value);
  if (!trunkless.empty()) return phone_rule(rec, trunkless, value, true, na_country, reason);
  return phone_rule(rec, value, value, false, na_country, reason);
}

// The phone from a card's or row's numbers in the import's order of choice: the first that
// can be stored; with values kept strictly, the first or the refusal. The numbers that
// cannot be stored are left out, each named.
bool put_phones(char *rec, const std::vector<std::string> &numbers, bool as_written, std::string &reason,
                bool na_country) {
  std::vector<std::string> failed;
  for (const auto &n : numbers) {
    if (n.empty()) continue;
    std::string why;
    if (put_phone(rec, n, as_written, why, na_country)) {
      for (const auto &f : failed) changed(FLD_PHONE, f, "", "left out");
      return true;
    }
    if (strict_values) return reason = why, false;
    failed.push_back(n);
  }
  for (const auto &f : failed) changed(FLD_PHONE, f, "", "left out");
  return true;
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

bool vcf_name(const std::string &name) {
  return !name.empty() && name[0] != '.' && name.size() >= 5 && upper(name.substr(name.size() - 4)) == ".VCF";
}

// Parts joined with sep; a part that ends in the separator's comma gets no second one.
std::string join_nonempty(const std::vector<std::string> &parts, const char *sep) {
  std::string s;
  for (const auto &p : parts) {
    if (p.empty()) continue;
    if (!s.empty()) {
      if (sep[0] == ',')
        while (!s.empty() && (s.back() == ',' || s.back() == ' ')) s.pop_back();
      s += sep;
    }
    s += p;
  }
  return s;
}

// The add form stores nothing when both names are blank; an import refuses such a record.
bool check_name(const char *rec, std::string &reason) {
  static const char blanks[KEYLEN + 1] = "                         ";
  if (std::memcmp(rec, blanks, KEYLEN) != 0) return true;
  reason = "no last name and no first name; such a record cannot be stored";
  return false;
}

// The name a record goes by in the report: "last, first".
std::string name_of(const char *rec) {
  return join_nonempty({get_field(rec, FLD_LNAME), get_field(rec, FLD_FNAME)}, ", ");
}

// A company in the list's own convention, as the label printing reads it: "*" and the first
// nine characters of the name in the last-name field, the rest in the first-name field. A
// name too long for the two fields is cut at a word, unless values are kept strictly.
bool put_company(char *rec, std::string_view org, std::string &reason) {
  std::string bytes;
  char32_t missing = 0;
  bool translit = false;
  std::string name(trimmed(org));
  if (!to_cp437(name, bytes, missing, &translit)) {
    reason = "company name: character " + char_name(missing) + " has no code page 437 form";
    return false;
  }
  if (translit && strict_values) {
    reason = "company name " + quoted(name) + " would be stored as " + quoted(utf8_of(bytes)) +
             ": code page 437 lacks some of its characters";
    return false;
  }
  const std::size_t room = KEYLEN - 1, in_last = std::size_t(rec_field[FLD_LNAME].width) - 1;
  const char *how = translit ? "transliterated" : nullptr;
  if (bytes.size() > room) {
    if (strict_values) {
      reason = "company name " + quoted(name) + " is " + std::to_string(bytes.size()) +
               " characters; the two name fields hold " + std::to_string(room) + " after the \"*\"";
      return false;
    }
    bytes = cut(bytes, room), how = "shortened";
  }
  std::memset(rec, ' ', KEYLEN);
  rec[rec_field[FLD_LNAME].offset] = '*';
  std::memcpy(rec + 1, bytes.data(), bytes.size() < in_last ? bytes.size() : in_last);
  if (bytes.size() > in_last)
    std::memcpy(rec + rec_field[FLD_FNAME].offset, bytes.data() + in_last, bytes.size() - in_last);
  if (how) changed(FLD_COMPANY, name, utf8_of(bytes), how);
  return true;
}
