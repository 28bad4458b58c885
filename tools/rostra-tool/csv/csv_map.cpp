// Which column of a CSV header fills which field, and a row made into a record. Besides the
// tool's own header (its labels or the field names), the header rows of Google Contacts
// (today's "First Name, ..., Phone 1 - Value, Address 1 - Street, ..." and the older "Given
// Name, Family Name, ..."), Outlook's ("First Name, Last Name, ..., Mobile Phone, Home
// Street, Home City, ...") and Thunderbird's are read. The rules:
//   names      first and last name; when both are empty, the full name ("Name", "Display
//              Name"), its last word the last name. A row is a company ("*" and the name
//              across the two name fields) only when the file says so: the organisation is
//              its only name (no full name, or the same), or a company flag column ("Is
//              Company", "company?", a "Type" of "company") says so, its name then the
//              organisation, else the full name, else first and last name.
//   header     it must name a person's name column (a file of companies says so with
//              --columns); --columns names what a column holds. A column of an earlier
//              one's name, or of an earlier one's field, is left out, noted.
//   phone      the first non-empty of the phone columns: Google's in their order, Outlook's
//              primary, mobile, home, business and the rest, faxes and pager last. A value of
//              several numbers (Google's " ::: ") gives its first. The phone rule applies,
//              told by the address's country whether 11 digits beginning with 1 are North
//              American.
//   address    the first address with anything in it: Google's in their order, Outlook's
//              home, business, other. Street lines, extended address and post office box
//              make the street line; city, region and postal code the city line; the country
//              the third. Lines inside a value are joined with ", ". An address given only
//              as one formatted text takes its lines: first, middle, last.
//   category   the first of the labels, groups or categories (" ::: ", ";" or "," between
//              them; Google's "* " taken off) that fits the 3 characters; else blank, noted.
// The tool's own header line, exactly as it writes it, reads every value exactly.
#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "csv/csv.h"
#include "layout.h"

namespace {

struct named {
  const char *name;
  int rank;
};

// Outlook's and Thunderbird's phone columns, in the order they are taken.
const named phones[] = {
    {"PRIMARY PHONE", 100},     {"MOBILE PHONE", 101},      {"MOBILE NUMBER", 101},   {"MOBILE PHONE 2", 102},
    {"HOME PHONE", 103},        {"BUSINESS PHONE", 104},    {"WORK PHONE", 104},      {"HOME PHONE 2", 105},
    {"BUSINESS PHONE 2", 106},  {"OTHER PHONE", 107},       {"CAR PHONE", 108},       {"COMPANY MAIN PHONE", 109},
    {"CALLBACK", 110},          {"RADIO PHONE", 111},       {"ASSISTANT'S PHONE", 112}, {"ISDN", 113},
    {"TTY/TDD PHONE", 114},     {"TELEX", 115},             {"PAGER", 116},           {"PAGER NUMBER", 116},
    {"HOME FAX", 117},          {"BUSINESS FAX", 118},      {"OTHER FAX", 119},       {"FAX NUMBER", 119},
};

// Outlook's and Thunderbird's address sets, and the parts after the set's word.
const named sets[] = {{"HOME ", 101}, {"BUSINESS ", 102}, {"WORK ", 102}, {"OTHER ", 103}};
const named parts[] = {
    {"STREET", A_STREET},      {"STREET 2", A_STREET2},       {"STREET 3", A_STREET3}, {"ADDRESS", A_STREET},
    {"ADDRESS 2", A_STREET2},  {"ADDRESS PO BOX", A_POBOX},   {"CITY", A_CITY},        {"STATE", A_REGION},
    {"POSTAL CODE", A_POSTAL}, {"ZIPCODE", A_POSTAL},         {"ZIP CODE", A_POSTAL},  {"COUNTRY", A_COUNTRY},
    {"COUNTRY/REGION", A_COUNTRY}, {"ZIP", A_POSTAL},
};
// Google's address parts, after "Address N - ".
const named google_parts[] = {
    {"STREET", A_STREET}, {"CITY", A_CITY},       {"PO BOX", A_POBOX},     {"REGION", A_REGION},
    {"POSTAL CODE", A_POSTAL}, {"COUNTRY", A_COUNTRY}, {"EXTENDED ADDRESS", A_EXTENDED}, {"FORMATTED", A_FORMATTED},
};

// "PHONE 3 - VALUE" with prefix "PHONE " and suffix " - VALUE": 3; 0 when it is not so.
int numbered(const std::string &n, const std::string &prefix, const std::string &rest, std::string *after = nullptr) {
  if (n.compare(0, prefix.size(), prefix) != 0) return 0;
  std::size_t i = prefix.size(), start = i;
  while (i < n.size() && n[i] >= '0' && n[i] <= '9' && i - start < 4) ++i;
  if (i == start || n.compare(i, rest.size(), rest) != 0) return 0;
  if (after) *after = n.substr(i + rest.size());
  else if (i + rest.size() != n.size()) return 0;
  return std::stoi(n.substr(start, i - start));
}

// A numbered column of Google's layouts (n in capitals): "Phone 2 - Value", "Address 1 -
// Street", and before 2010 "Section 2 - Mobile", "Section 2 - Address", ... a set each.
void numbered_column(const std::string &n, column &c) {
  std::string after;
  if (int k = numbered(n, "PHONE ", " - VALUE")) c.kind = col_kind::phone, c.rank = k;
  else if (int k = numbered(n, "ADDRESS ", " - ", &after)) {
    for (const auto &p : google_parts)
      if (after == p.name) c.kind = col_kind::address, c.rank = k, c.part = p.rank;
  } else if (int k = numbered(n, "SECTION ", " - ", &after)) {
    static const named section_phones[] = {{"PHONE", 0}, {"MOBILE", 1}, {"PAGER", 8}, {"FAX", 9}};
    for (const auto &p : section_phones)
      if (after == p.name) c.kind = col_kind::phone, c.rank = k * 10 + p.rank;
    if (after == "ADDRESS") c.kind = col_kind::address, c.rank = k, c.part = A_FORMATTED;
    if (after == "COMPANY") c.kind = col_kind::org;
  }
}

column column_of(const std::string &name, column *otherwise) {
  std::string n = upper(trim(name));
  column c;
  if (company_flag_column(name, c)) return c;
  for (int k = 0; k < NFIELDS; ++k)
    if (n == upper(field_label(k)) || n == upper(rec_field[k].name)) c.kind = col_kind::field, c.field = k;
  if (c.kind != col_kind::none) return c;
  if (n == "GIVEN NAME") c.kind = col_kind::field, c.field = FLD_FNAME;
  else if (n == "FAMILY NAME" || n == "SURNAME") c.kind = col_kind::field, c.field = FLD_LNAME;
  else if (n == "NAME" || n == "DISPLAY NAME" || n == "FULL NAME") c.kind = col_kind::full_name;
  else if (n == "ORGANIZATION NAME" || n == "ORGANIZATION 1 - NAME" || n == "COMPANY" || n == "ORGANIZATION")
    c.kind = col_kind::org;
  else if (n == "LABELS" || n == "GROUP MEMBERSHIP" || n == "CATEGORIES") c.kind = col_kind::categories;
  else numbered_column(n, c);
  for (const auto &p : phones)
    if (n == p.name) c.kind = col_kind::phone, c.rank = p.rank;
  for (const auto &s : sets)
    for (const auto &p : parts)
      if (n == std::string(s.name) + p.name) {
        c.kind = col_kind::address, c.rank = s.rank, c.part = p.rank;
        c.block = std::string(p.name) == "ADDRESS";
      }
  if (c.kind == col_kind::none) known_column(name, c, otherwise);
  return c;
}

// Outlook writes a set's whole address as one formatted block ("Home Address") beside its
// parts ("Home Street", "Home City", ...); Thunderbird and Yahoo call the street line itself
// "Home Address". The column is the block where its set has a street column of another name.
void find_blocks(std::vector<column> &cols) {
  for (auto &b : cols) {
    if (b.kind != col_kind::address || !b.block) continue;
    for (const auto &o : cols)
      if (&o != &b && o.kind == col_kind::address && o.rank == b.rank && o.part == A_STREET && !o.block)
        b.part = A_FORMATTED;
  }
}

bool names_person(const column &c) {
  return (c.kind == col_kind::field && (c.field == FLD_LNAME || c.field == FLD_FNAME)) || c.kind == col_kind::full_name;
}

// Whether column c fills what an earlier column e fills: the same name (a relative's "Last
// Name" or "Mobile Phone" after the person's; "company?" is no "Company"), or the same field.
bool fills_again(const column &c, const std::string &cn, const column &e, const std::string &en) {
  if (e.kind != col_kind::none && e.kind == c.kind && csv_columns_same(cn, en)) return true;
  return c.kind == col_kind::field && e.kind == col_kind::field && e.field == c.field;
}

// What a header's column n fills: what --columns says of it (each of its names used once),
// else what the tool knows, with its other field.
column given_or_known(const std::string &n, const csv_columns &given, std::vector<bool> &used, column &otherwise) {
  for (std::size_t j = 0; j < given.names.size(); ++j)
    if (!used[j] && csv_columns_same(given.names[j], n)) return used[j] = true, given.columns[j];
  return column_of(n, &otherwise);
}

// In a header that is not the tool's own, its labels beside other phone or address columns
// are any program's: "Phone" (or "phone") the primary phone and "Street address", "City and
// zip code" and "Country" parts of the home address, taken with those columns rather than
// filling their fields alone (a "Country" beside "Street" and "City" kept the country and
// lost the rest; an empty "phone" beside "mobile" lost the mobile). Alone, they fill their
// fields as the tool's own columns do (an empty phone value a blank phone).
void own_fields_as_parts(std::vector<column> &cols) {
  bool phones = false, parts = false;
  for (const auto &c : cols) phones = phones || c.kind == col_kind::phone, parts = parts || c.kind == col_kind::address;
  for (auto &c : cols) {
    if (c.kind != col_kind::field) continue;
    const int part = c.field == FLD_ADDR1   ? A_STREET
                     : c.field == FLD_ADDR2 ? A_CITY
                     : c.field == FLD_ADDR3 ? A_COUNTRY
                                            : -1;
    if (c.field == FLD_PHONE && phones) c = column(), c.kind = col_kind::phone, c.rank = 100;
    else if (part >= 0 && parts) c = column(), c.kind = col_kind::address, c.rank = 101, c.part = part;
  }
}

// What each column of the header fills. A name with another field takes it where a column
// of one meaning fills its first ("Nom" beside Catalan's "Cognoms" is the first name, beside
// French "Prénom" the last). The tool's own labels in another program's header are that
// program's (own_fields_as_parts). A part named without a set where the header has the home
// one (German Outlook's "Ort", its Location, beside "Ort privat") is no address part.
std::vector<column> header_columns(const std::vector<std::string> &names, const csv_columns &given, bool own,
                                   std::vector<bool> &used) {
  std::vector<column> first(names.size()), other(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) first[i] = given_or_known(names[i], given, used, other[i]);
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = 0; j < names.size() && other[i].kind != col_kind::none; ++j)
      if (j != i && other[j].kind == col_kind::none && fills_again(first[i], names[i], first[j], names[j]))
        first[i] = other[i], other[i] = column();
  if (!own) own_fields_as_parts(first);
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = 0; j < names.size() && first[i].bare; ++j)
      if (first[j].kind == col_kind::address && !first[j].bare && first[j].rank == first[i].rank &&
          first[j].part == first[i].part)
        first[i] = column();
  return first;
}

// Lines of a value joined with ", ", each trimmed.
std::string one_line(const std::string &v) {
  std::vector<std::string> lines;
  std::string line;
  for (char ch : v + "\n") {
    if (ch == '\n' || ch == '\r') lines.push_back(trim(line)), line.clear();
    else line += ch;
  }
  return join_nonempty(lines, ", ");
}

std::vector<std::string> lines_of(const std::string &v) {
  std::vector<std::string> lines;
  std::string line;
  for (char ch : v + "\n") {
    if (ch == '\n' || ch == '\r') {
      if (!trim(line).empty()) lines.push_back(trim(line));
      line.clear();
    } else {
      line += ch;
    }
  }
  return lines;
}

// The address set the record takes: the first with anything in it; -1 when none has.
int best_address(const csv_map &m, const std::vector<std::string> &v) {
  int best = -1;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (m.columns[i].kind == col_kind::address && !trim(v[i]).empty() && (best < 0 || m.columns[i].rank < best))
      best = m.columns[i].rank;
  return best;
}

// Whether the row's address is in a North American country: the country of the set the
// record takes, or the third address line where a column fills it.
bool na_address(const csv_map &m, const std::vector<std::string> &v) {
  const int best = best_address(m, v);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const column &c = m.columns[i];
    if ((c.kind == col_kind::field && c.field == FLD_ADDR3) ||
        (c.kind == col_kind::address && c.rank == best && c.part == A_COUNTRY))
      if (nanp_country(v[i])) return true;
  }
  return false;
}

// A street that holds a whole address, its parts between two blanks, with no city or
// postal code beside it (Mailchimp's "Address": "1701 Bristol Ave.  Barrington  RI  02806
// US", a second street line in it or not) gives the street, city, region, postal code and
// country, over the row's region or country columns (Mailchimp's say where a subscriber was).
void split_combined(std::vector<std::string> &a) {
  if (!a[A_CITY].empty() || !a[A_POSTAL].empty() || a[A_STREET].find("  ") == std::string::npos) return;
  std::vector<std::string> p;
  for (std::size_t at = 0, end; at < a[A_STREET].size(); at = end + 2) {
    end = a[A_STREET].find("  ", at);
    if (end == std::string::npos) end = a[A_STREET].size();
    if (!trim(a[A_STREET].substr(at, end - at)).empty()) p.push_back(trim(a[A_STREET].substr(at, end - at)));
  }
  const std::size_t n = p.size();
  if (n < 5 || n > 6) return;
  a[A_STREET] = n == 6 ? p[0] + " " + p[1] : p[0];
  a[A_CITY] = p[n - 4], a[A_REGION] = p[n - 3], a[A_POSTAL] = p[n - 2], a[A_COUNTRY] = p[n - 1];
}

bool put_address(const csv_map &m, const std::vector<std::string> &v, char *rec, std::string &reason) {
  const int best = best_address(m, v);
  if (best < 0) return true;
  std::vector<std::string> a(A_PARTS);
  for (std::size_t i = 0; i < v.size(); ++i)
    if (m.columns[i].kind == col_kind::address && m.columns[i].rank == best && a[m.columns[i].part].empty())
      a[m.columns[i].part] = m.columns[i].part == A_FORMATTED ? v[i] : one_line(v[i]);
  split_combined(a);
  std::string l1 = join_nonempty({a[A_STREET], a[A_STREET2], a[A_STREET3], a[A_EXTENDED], a[A_POBOX]}, " ");
  std::string l2 = join_nonempty({a[A_CITY], a[A_REGION], a[A_POSTAL]}, " "), l3 = a[A_COUNTRY];
  if (l1.empty() && l2.empty() && l3.empty()) {
    std::vector<std::string> f = lines_of(a[A_FORMATTED]);
    if (!f.empty()) l1 = f.front();
    if (f.size() >= 3) l3 = f.back(), f.pop_back();
    if (f.size() >= 2) l2 = join_nonempty(std::vector<std::string>(f.begin() + 1, f.end()), ", ");
  }
  return put_field(rec, FLD_ADDR1, l1, reason) && put_field(rec, FLD_ADDR2, l2, reason) &&
         put_field(rec, FLD_ADDR3, l3, reason);
}

// The categories of a value: separated by " ::: ", ";" or ",", Google's "* " taken off.
void split_categories(const std::string &v, std::vector<std::string> &out) {
  std::string cur;
  auto flush = [&] {
    std::string c = trim(cur);
    if (c.compare(0, 2, "* ") == 0) c = trim(c.substr(2));
    if (!c.empty()) out.push_back(c);
    cur.clear();
  };
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v.compare(i, 5, " ::: ") == 0) flush(), i += 4;
    else if (v[i] == ';' || v[i] == ',') flush();
    else cur += v[i];
  }
  flush();
}

}  // namespace

namespace {

// Each column of the header into map.columns, what --columns says first; the names of those
// left out, unknown or filling what an earlier one fills, into map.unmapped and map.twice.
void map_columns(const std::vector<std::string> &names, const csv_columns &given, csv_map &map,
                 std::vector<bool> &used) {
  std::vector<std::string> left, twice;
  std::vector<column> mapped = header_columns(names, given, map.own, used);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string &n = names[i];
    column c = mapped[i];
    bool again = false;
    for (std::size_t j = 0; j < map.columns.size() && !again && c.kind != col_kind::none; ++j)
      again = fills_again(c, n, map.columns[j], names[j]);
    if (again) c = column(), twice.push_back(quoted(trim(n)) + " (column " + std::to_string(map.columns.size() + 1) + ")");
    else if ((c.kind == col_kind::none || c.kind == col_kind::middle_name || c.kind == col_kind::file_as) &&
             !trim(n).empty())
      left.push_back(quoted(trim(n)));  // known or not, a column the record has no field for
    map.person = map.person || names_person(c);
    map.columns.push_back(c);
  }
  map.unmapped = join_nonempty(left, ", ");
  map.twice = join_nonempty(twice, ", ");
}

std::string no_person(const csv_map &map, const std::string &own) {
  return "no column holds a person's name" +
         (map.unmapped.empty() ? std::string() : "; the columns the tool does not know: " + map.unmapped) +
         " (the tool's own header is " + own.substr(0, own.size() - 2) +
         "; Google's, Outlook's, Yahoo's and others are read too); --columns 'NAME=last,NAME=first,...' says "
         "which columns hold what";
}

}  // namespace

// The columns of the header; the error names what --columns names that the header lacks,
// or, when no column holds a person's name, the columns the tool does not know. A file of
// companies only is read when --columns is given.
bool csv_map_header(const std::vector<std::string> &names, const std::string &raw, const csv_columns &given,
                    csv_map &map, std::string &error) {
  map = csv_map();
  std::string own = csv_header(), line;
  for (std::size_t i = 0; i < names.size(); ++i) line += (i ? "," : "") + names[i];
  map.own = line + "\r\n" == own && raw.find('"') == std::string::npos;
  std::vector<bool> used(given.names.size());
  map_columns(names, given, map, used);
  find_blocks(map.columns);
  map.names = names;
  map.phone_noted.assign(names.size(), false);
  for (std::size_t j = 0; j < used.size(); ++j)
    if (!used[j]) return error = "--columns names " + quoted(given.names[j]) + ", which the header does not have", false;
  bool any_org = false;
  for (const auto &c : map.columns) any_org = any_org || c.kind == col_kind::org;
  if (map.person || (given.given && any_org)) return true;
  error = no_person(map, own);
  return false;
}

// The columns --columns gives a file without a header, each in turn.
void csv_map_headerless(const csv_columns &given, csv_map &map) {
  map = csv_map();
  map.columns = given.columns;
  map.headerless = true;
  for (const auto &c : map.columns) map.person = map.person || names_person(c) || c.kind == col_kind::org;
  map.phone_noted.assign(map.columns.size(), false);
}

namespace {

// What a row gives beside the fields it fills: the full name and company, the numbers of the
// phone columns by rank, the categories, and whether the tool's own phone and address
// columns were there.
struct row_extras {
  std::string full, org, first, last;  // first, last: a company's row, its name fields not filled
  bool company = false;                // a company flag column says the row is a company
  std::vector<std::pair<int, std::string>> phones_given;  // rank, number
  bool own_phone = false, own_addr = false;
  std::vector<std::string> categories;
};

// Each value into its field, or kept aside for what the row gives together; false (with the
// reason) when a field refuses its value.
bool put_columns(csv_map &m, const std::vector<std::string> &values, char *rec, std::string &reason, row_extras &x) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const column &c = m.columns[i];
    std::string v = m.own ? values[i] : trim(values[i]);
    if (c.kind == col_kind::field && c.field == FLD_PHONE) {
      x.own_phone = true;  // an empty value is a blank phone, as the tool's own export writes one
      if (!(v.empty() ? put_field(rec, FLD_PHONE, v, reason) : put_phones(rec, {v}, m.own, reason, leading_one(v) && na_address(m, values))))
        return false;
    } else if (x.company && c.kind == col_kind::field && (c.field == FLD_LNAME || c.field == FLD_FNAME)) {
      (c.field == FLD_LNAME ? x.last : x.first) = v;
    } else if (c.kind == col_kind::field) {
      x.own_addr = x.own_addr || c.field == FLD_ADDR1 || c.field == FLD_ADDR2 || c.field == FLD_ADDR3;
      if (!put_field(rec, c.field, v, reason)) return false;
    } else if (c.kind == col_kind::full_name && x.full.empty()) {
      x.full = v;
    } else if (c.kind == col_kind::org && x.org.empty()) {
      x.org = v;
    } else if (c.kind == col_kind::categories) {
      split_categories(v, x.categories);
    } else if (c.kind == col_kind::phone && !v.empty()) {
      for (std::size_t at = 0; at != std::string::npos;) {  // Google's " ::: " between numbers
        std::size_t sep = v.find(" ::: ", at);
        x.phones_given.emplace_back(c.rank, trim(v.substr(at, sep == std::string::npos ? sep : sep - at)));
        at = sep == std::string::npos ? sep : sep + 5;
      }
    }
  }
  return true;
}

// The phone columns' numbers, first rank first, into the phone field.
bool put_phone_columns(csv_map &m, const std::vector<std::string> &values, char *rec, std::string &reason,
                       row_extras &x) {
  std::stable_sort(x.phones_given.begin(), x.phones_given.end(),
                   [](const std::pair<int, std::string> &a, const std::pair<int, std::string> &b) { return a.first < b.first; });
  std::vector<std::string> numbers;
  for (const auto &p : x.phones_given) numbers.push_back(p.second);
  bool na = false;
  for (const auto &number : numbers)
    if (leading_one(number)) {
      na = na_address(m, values);
      break;
    }
  return put_phones(rec, numbers, false, reason, na);
}

}  // namespace

bool csv_map_record(csv_map &m, const std::vector<std::string> &values, char *rec, std::string &reason,
                    std::vector<field_change> &changes) {
  blank_record(rec);
  change_log log(changes);
  row_extras x;
  for (std::size_t i = 0; i < values.size(); ++i)
    x.company = x.company || company_flag_set(m.columns[i], values[i]);
  if (!put_columns(m, values, rec, reason, x)) return false;
  static const char blanks[KEYLEN + 1] = "                         ";
  if (x.company) {
    std::string name = !x.org.empty() ? x.org : !x.full.empty() ? x.full : join_nonempty({x.first, x.last}, " ");
    if (!name.empty() && !put_company(rec, name, reason)) return false;
  } else if (std::memcmp(rec, blanks, KEYLEN) == 0) {
    if (!x.org.empty() && (x.full.empty() || x.full == x.org)) {
      if (!put_company(rec, x.org, reason)) return false;
    } else if (!x.full.empty() && !put_full_name(rec, x.full, reason)) {
      return false;
    }
  }
  if (!x.own_phone && !put_phone_columns(m, values, rec, reason, x)) return false;
  if (!x.own_addr && !put_address(m, values, rec, reason)) return false;
  for (const auto &cat : x.categories) {
    std::string bytes;
    char32_t missing = 0;
    if (to_cp437(cat, bytes, missing) && bytes.size() <= 3) {
      x.categories.clear();
      if (!put_field(rec, FLD_CATEG, cat, reason)) return false;
      break;
    }
  }
  if (!check_name(rec, reason)) return false;
  if (!x.categories.empty() && !m.categ_blank++) m.categ_example = x.categories.front();
  return true;
}
