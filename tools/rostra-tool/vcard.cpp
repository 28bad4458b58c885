// vCard 4.0 (RFC 6350): one card for a record, and records from the cards of a file.
// Writing escapes , ; \ and line breaks, ends lines with CR LF and folds them at 75 octets.
//
// The mapping, both ways:
//   N           last name;first name;;;     (family; given; additional; prefixes; suffixes)
//   FN          "first last", for readers; ignored on reading when N is there
//   TEL         the phone field as typed (free text, VALUE=text); left out while the phone
//               is still the add form's template "(   )___-____ ", which a missing TEL gives back
//   ADR         ;;addr1;addr2;;;addr3: the street line is the street, the "city and zip code"
//               line the locality (it cannot be split reliably), the third line the country.
//               On reading, post office box and extended address join the street line, and
//               region and postal code join the locality, separated by blanks.
//   CATEGORIES  the category
//   REV         the change date MM/DD/YY as a local timestamp YYYYMMDDT000000; years 00-79
//               are 2000-2079 and 80-99 are 1980-1999 (the program's dates begin in the 1980s).
//   X-ROSTRA-UDATE  a change date that is not such a date (the field is free text), exactly.
// Trailing blanks of a field are left out and padded back on reading, so a field of blanks
// is an empty value, and every record the forms can make comes back byte for byte.
#include <cstdio>
#include <cstring>
#include <set>

#include "tool.h"

std::string vcard_escape(const std::string &value) {
  std::string s;
  for (char c : value) {
    if (c == '\\' || c == ',' || c == ';') s += '\\', s += c;
    else if (c == '\n') s += "\\n";
    else s += c;
  }
  return s;
}

// One content line, folded: no line over 75 octets, a UTF-8 character never split, each
// continuation begun with one blank; ends with CR LF.
std::string vcard_fold(const std::string &line) {
  std::string s;
  int count = 0;
  for (std::size_t i = 0; i < line.size();) {
    auto c = static_cast<unsigned char>(line[i]);
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (count + int(len) > 75) {
      s += "\r\n ";
      count = 1;
    }
    s.append(line, i, len);
    count += int(len);
    i += len;
  }
  return s + "\r\n";
}

static int year_of(int yy) { return yy < 80 ? 2000 + yy : 1900 + yy; }

static int days_in(int month, int year) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// The REV value for a change date of the form MM/DD/YY that is a real day; "" otherwise.
std::string udate_to_rev(const char *udate) {
  const char *d = udate;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (d[i] < '0' || d[i] > '9') return "";
  if (d[2] != '/' || d[5] != '/') return "";
  int mm = (d[0] - '0') * 10 + d[1] - '0', dd = (d[3] - '0') * 10 + d[4] - '0';
  int year = year_of((d[6] - '0') * 10 + d[7] - '0');
  if (mm < 1 || mm > 12 || dd < 1 || dd > days_in(mm, year)) return "";
  char s[32];
  std::snprintf(s, sizeof s, "%04d%02d%02dT000000", year, mm, dd);
  return s;
}

std::string vcard_card(const char *rec) {
  std::string f[8];
  for (int k = 0; k < 8; ++k) f[k] = get_field(rec, k);
  std::string s = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
  s += vcard_fold("N:" + vcard_escape(f[F_LNAME]) + ";" + vcard_escape(f[F_FNAME]) + ";;;");
  s += vcard_fold("FN:" + vcard_escape(join_nonempty({f[F_FNAME], f[F_LNAME]}, " ")));
  if (std::memcmp(rec + fields[F_PHONE].offset, phone_template, 14) != 0)
    s += vcard_fold("TEL;VALUE=text:" + vcard_escape(f[F_PHONE]));
  if (!f[F_ADDR1].empty() || !f[F_ADDR2].empty() || !f[F_ADDR3].empty())
    s += vcard_fold("ADR:;;" + vcard_escape(f[F_ADDR1]) + ";" + vcard_escape(f[F_ADDR2]) + ";;;" +
                    vcard_escape(f[F_ADDR3]));
  if (!f[F_CATEG].empty()) s += vcard_fold("CATEGORIES:" + vcard_escape(f[F_CATEG]));
  std::string rev = udate_to_rev(rec + fields[F_UDATE].offset);
  if (!rev.empty()) s += "REV:" + rev + "\r\n";
  else if (!f[F_UDATE].empty()) s += vcard_fold("X-ROSTRA-UDATE:" + vcard_escape(f[F_UDATE]));
  return s + "END:VCARD\r\n";
}

// Splits a value at each sep that is not escaped; the parts keep their escapes.
std::vector<std::string> vcard_split(const std::string &value, char sep) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      parts.back() += value[i];
      parts.back() += value[++i];
    } else if (value[i] == sep) {
      parts.emplace_back();
    } else {
      parts.back() += value[i];
    }
  }
  return parts;
}

// \\ \, \; and \n (or \N) back to their characters; any other escaped character is itself.
std::string vcard_unescape(const std::string &value) {
  std::string s;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      s += value[i];
      continue;
    }
    char c = value[++i];
    s += c == 'n' || c == 'N' ? '\n' : c;
  }
  return s;
}

namespace {

// One property: its line, upper-case name without a group, parameters and raw value.
struct prop {
  int line;
  std::string name, params, value;
};

// The card being read.
struct card {
  bool open = false;
  int begin = 0;
  std::size_t errors_before = 0;
  bool has_n = false, has_tel = false, has_adr = false, has_cat = false, has_date = false;
  std::string fn;
  int fn_line = 0;
  entry e;
};

// Joins folded lines: a line that begins with a blank or a tab continues the one before.
std::vector<in_line> unfold(const std::vector<in_line> &lines) {
  std::vector<in_line> out;
  for (const auto &l : lines) {
    if (!out.empty() && !l.text.empty() && (l.text[0] == ' ' || l.text[0] == '\t'))
      out.back().text.append(l.text, 1, std::string::npos);
    else
      out.push_back(l);
  }
  return out;
}

// Splits "group.NAME;param=value:value"; false when the line has no colon.
bool parse_prop(const in_line &l, prop &p) {
  bool quoted = false;
  std::size_t colon = std::string::npos;
  for (std::size_t i = 0; i < l.text.size(); ++i) {
    if (l.text[i] == '"') quoted = !quoted;
    else if (l.text[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string::npos) return false;
  std::string head = l.text.substr(0, colon);
  std::size_t semi = head.find(';');
  std::string name = head.substr(0, semi);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(0, dot + 1);
  p.line = l.number;
  p.name = upper(name);
  p.params = semi == std::string::npos ? std::string() : upper(head.substr(semi + 1));
  p.value = l.text.substr(colon + 1);
  return true;
}

std::string part(const std::vector<std::string> &parts, std::size_t i) {
  return i < parts.size() ? vcard_unescape(parts[i]) : std::string();
}

// "20240315", "2024-03-15", either with a time after it: the change date MM/DD/YY.
bool rev_to_udate(const std::string &value, std::string &udate) {
  std::string d;
  for (char c : value) {
    if (c == 'T' || c == 't') break;
    if (c >= '0' && c <= '9') d += c;
    else if (c != '-') return false;
  }
  if (d.size() != 8) return false;
  int mm = std::stoi(d.substr(4, 2)), dd = std::stoi(d.substr(6, 2));
  if (mm < 1 || mm > 12 || dd < 1 || dd > 31) return false;
  udate = d.substr(4, 2) + "/" + d.substr(6, 2) + "/" + d.substr(2, 2);
  return true;
}

void take_prop(const std::string &file, const prop &p, card &c, problems &pr, std::set<std::string> &left_out) {
  std::string where = line_ref(file, p.line);
  char *rec = c.e.rec;
  if (p.name == "N") {
    if (c.has_n) return pr.notes.push_back(where + ": a second N left out");
    c.has_n = true;
    auto parts = vcard_split(p.value, ';');
    put_field(rec, F_LNAME, part(parts, 0), where, pr);
    put_field(rec, F_FNAME, part(parts, 1), where, pr);
    if (!join_nonempty({part(parts, 2), part(parts, 3), part(parts, 4)}, "").empty())
      pr.notes.push_back(where + ": middle names, prefixes and suffixes left out");
  } else if (p.name == "FN") {
    c.fn = vcard_unescape(p.value), c.fn_line = p.line;
  } else if (p.name == "TEL") {
    if (c.has_tel) return pr.notes.push_back(where + ": a second TEL left out (a record holds one phone)");
    c.has_tel = true;
    std::string v = vcard_unescape(p.value);
    if (p.params.find("VALUE=TEXT") == std::string::npos && v.compare(0, 4, "tel:") == 0) v.erase(0, 4);
    put_field(rec, F_PHONE, v, where, pr);
  } else if (p.name == "ADR") {
    if (c.has_adr) return pr.notes.push_back(where + ": a second ADR left out (a record holds one address)");
    c.has_adr = true;
    auto parts = vcard_split(p.value, ';');
    put_field(rec, F_ADDR1, join_nonempty({part(parts, 0), part(parts, 1), part(parts, 2)}, " "), where, pr);
    put_field(rec, F_ADDR2, join_nonempty({part(parts, 3), part(parts, 4), part(parts, 5)}, " "), where, pr);
    put_field(rec, F_ADDR3, part(parts, 6), where, pr);
  } else if (p.name == "CATEGORIES") {
    if (c.has_cat) return pr.notes.push_back(where + ": a second CATEGORIES left out");
    c.has_cat = true;
    std::vector<std::string> cats;
    for (const auto &s : vcard_split(p.value, ',')) cats.push_back(vcard_unescape(s));
    put_field(rec, F_CATEG, join_nonempty(cats, ","), where, pr);
  } else if (p.name == "X-ROSTRA-UDATE") {
    c.has_date = true;
    put_field(rec, F_UDATE, vcard_unescape(p.value), where, pr);
  } else if (p.name == "REV") {
    std::string udate;
    if (c.has_date) return;
    if (rev_to_udate(p.value, udate)) put_field(rec, F_UDATE, udate, where, pr);
    else pr.notes.push_back(where + ": REV is not a date; change date left blank");
  } else if (p.name != "VERSION" && p.name != "PRODID" && p.name != "UID" && p.name != "KIND") {
    left_out.insert(p.name);
  }
}

// The end of a card: N missing takes the names from FN (last word the last name).
void end_card(const std::string &file, card &c, std::vector<entry> &out, problems &pr) {
  c.open = false;
  if (!c.has_n) {
    std::string fn = c.fn;
    while (!fn.empty() && fn.back() == ' ') fn.pop_back();
    std::size_t sp = fn.rfind(' ');
    std::string where = line_ref(file, c.fn_line ? c.fn_line : c.begin);
    put_field(c.e.rec, F_LNAME, sp == std::string::npos ? fn : fn.substr(sp + 1), where, pr);
    put_field(c.e.rec, F_FNAME, sp == std::string::npos ? "" : fn.substr(0, sp), where, pr);
  }
  if (pr.errors.size() != c.errors_before) return;
  if (check_name(c.e.rec, c.e.where, pr)) out.push_back(c.e);
}

}  // namespace

void vcard_read(const std::string &file, const std::vector<in_line> &lines, std::vector<entry> &out,
                problems &pr) {
  card c;
  std::set<std::string> left_out;
  for (const auto &l : unfold(lines)) {
    prop p;
    if (l.text.find_first_not_of(" \t") == std::string::npos) continue;
    if (l.text.size() > 10000) {
      pr.errors.push_back(line_ref(file, l.number) + ": a property folded over more than 10000 octets");
      return;
    }
    if (!parse_prop(l, p)) {
      pr.errors.push_back(line_ref(file, l.number) + ": not a vCard line (no colon)");
      continue;
    }
    std::string v = upper(p.value);
    if (p.name == "BEGIN" && v == "VCARD") {
      if (c.open) pr.errors.push_back(line_ref(file, l.number) + ": BEGIN:VCARD inside the card begun at line " +
                                      std::to_string(c.begin));
      c = card();
      c.open = true, c.begin = l.number, c.errors_before = pr.errors.size();
      blank_record(c.e.rec);
      c.e.where = line_ref(file, l.number);
    } else if (!c.open) {
      pr.errors.push_back(line_ref(file, l.number) + ": " + p.name + " outside a card (no BEGIN:VCARD before it)");
    } else if (p.name == "END" && v == "VCARD") {
      end_card(file, c, out, pr);
    } else if (p.name == "VERSION" && v != "4.0" && v != "3.0") {
      pr.errors.push_back(line_ref(file, l.number) + ": vCard version " + p.value + " is not read (4.0 and 3.0 are)");
    } else if (p.params.find("ENCODING=") != std::string::npos) {
      pr.errors.push_back(line_ref(file, l.number) + ": " + p.name + " uses ENCODING, which is not read");
    } else {
      take_prop(file, p, c, pr, left_out);
    }
  }
  if (c.open)
    pr.errors.push_back(line_ref(file, c.begin) + ": the card begun here has no END:VCARD (file cut short?)");
  if (!left_out.empty()) {
    std::string names;
    for (const auto &n : left_out) names += (names.empty() ? "" : ", ") + n;
    pr.notes.push_back((file == "-" ? std::string("standard input") : file) +
                       ": left out what a record has no field for: " + names);
  }
}
