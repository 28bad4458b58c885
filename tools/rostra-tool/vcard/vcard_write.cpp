// vCard 4.0 (RFC 6350) out: one card for a record, with a UID that stays the same from one
// export to the next. Values escape , ; \ and line breaks; lines end with CR LF and fold at
// 75 octets.
//
// The mapping (vcard_read.cpp reads it back):
//   PRODID      this tool; its own cards are read back exactly as written
//   UID         urn:uuid: and a version-8 UUID made from the record's key (case ignored, as
//               the list compares keys) and its place among records of equal key; the first
//               eight hex digits are always ad0b057a, which marks the tool's own UIDs
//   N           last name;first name;;;     (family; given; additional; prefixes; suffixes)
//   FN          "first last", for readers
//   a company   ("*" in the last name, as the list writes one): KIND:org, an empty N, its name
//               as the label prints it in FN and ORG, and the two name fields exactly in
//               X-ROSTRA-NAME, which reading prefers to everything else
//   TEL         the phone field as typed (free text, VALUE=text); left out while the phone
//               is still the add form's template "(   )___-____ ", which a missing TEL gives back
//   ADR         ;;addr1;addr2;;;addr3: the street line is the street, the "city and zip code"
//               line the locality (it cannot be split reliably), the third line the country
//   CATEGORIES  the category
//   REV         the change date MM/DD/YY as a local timestamp YYYYMMDDT000000; years 00-79
//               are 2000-2079 and 80-99 are 1980-1999 (the program's dates begin in the 1980s).
//   X-ROSTRA-UDATE  a change date that is not such a date (the field is free text), exactly.
// Trailing blanks of a field are left out and padded back on reading, so a field of blanks
// is an empty value, and every record the forms can make comes back byte for byte.
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "layout.h"
#include "platform/machine/cp437.h"
#include "vcard/vcard.h"

const char own_prodid[] = "-//ROSTRA//rostra-tool//EN";
static const char uid_mark[] = "ad0b057a";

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

static std::uint64_t fnv1a(const std::string &s, std::uint64_t h) {
  for (unsigned char c : s) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

// The UID of a record: its key with a to z as A to Z, and its place (0, 1, ...) among the
// records of that key, hashed into a UUID of version 8 behind the tool's mark.
std::string record_uid(const char *rec, long place) {
  std::string key(rec, KEYLEN);
  for (char &c : key)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  key += "#" + std::to_string(place);
  std::uint64_t a = fnv1a(key, 0xCBF29CE484222325ull), b = fnv1a(key, 0x84222325CBF29CE4ull);
  char s[64];
  std::snprintf(s, sizeof s, "urn:uuid:%s-%04x-8%03x-%04x-%012llx", uid_mark, unsigned(a >> 48),
                unsigned(a >> 36 & 0xFFF), unsigned(0x8000 | (a >> 22 & 0x3FFF)),
                static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return s;
}

// The UUID of a UID that this tool made (urn:uuid:ad0b057a-...-8...), "" for any other.
std::string own_uuid(const std::string &uid) {
  std::string u = uid;
  if (upper(u.substr(0, 9)) == "URN:UUID:") u.erase(0, 9);
  for (char &c : u)
    if (c >= 'A' && c <= 'F') c = char(c + 32);
  if (u.size() != 36 || u.compare(0, 9, std::string(uid_mark) + "-") != 0 || u[14] != '8') return "";
  if (!std::strchr("89ab", u[19])) return "";
  for (std::size_t i = 0; i < u.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? u[i] != '-' : !std::strchr("0123456789abcdef", u[i])) return "";
  }
  return u;
}

// A company's name as its label prints it: the nine characters after the "*" and the first
// name, runs of blanks as one.
std::string company_name(const char *rec) {
  std::string s;
  for (int i = 1; i < KEYLEN; ++i) {
    auto c = static_cast<unsigned char>(rec[i]);
    if (c == ' ' && (s.empty() || s.back() == ' ')) continue;
    if (c >= 0x20 && c <= 0x7E) s += char(c);
    else put_utf8(s, pc::cp437_to_unicode(c));
  }
  return trim(s);
}

std::string vcard_card(const char *rec, const std::string &uid) {
  std::string f[NFIELDS];
  for (int k = 0; k < NFIELDS; ++k) f[k] = get_field(rec, k);
  bool company = rec[0] == '*';
  std::string s = "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:" + std::string(own_prodid) + "\r\n";
  s += vcard_fold("UID:" + uid);
  std::string names = vcard_escape(f[FLD_LNAME]) + ";" + vcard_escape(f[FLD_FNAME]);
  if (company) {
    std::string name = vcard_escape(company_name(rec));
    s += "KIND:org\r\nN:;;;;\r\n" + vcard_fold("FN:" + name) + vcard_fold("ORG:" + name);
    s += vcard_fold("X-ROSTRA-NAME:" + names);
  } else {
    s += vcard_fold("N:" + names + ";;;");
    s += vcard_fold("FN:" + vcard_escape(join_nonempty({f[FLD_FNAME], f[FLD_LNAME]}, " ")));
  }
  if (std::memcmp(rec + rec_field[FLD_PHONE].offset, phone_template, rec_field[FLD_PHONE].width) != 0)
    s += vcard_fold("TEL;VALUE=text:" + vcard_escape(f[FLD_PHONE]));
  if (!f[FLD_ADDR1].empty() || !f[FLD_ADDR2].empty() || !f[FLD_ADDR3].empty())
    s += vcard_fold("ADR:;;" + vcard_escape(f[FLD_ADDR1]) + ";" + vcard_escape(f[FLD_ADDR2]) + ";;;" +
                    vcard_escape(f[FLD_ADDR3]));
  if (!f[FLD_CATEG].empty()) s += vcard_fold("CATEGORIES:" + vcard_escape(f[FLD_CATEG]));
  std::string rev = udate_to_rev(rec + rec_field[FLD_UDATE].offset);
  if (!rev.empty()) s += "REV:" + rev + "\r\n";
  else if (!f[FLD_UDATE].empty()) s += vcard_fold("X-ROSTRA-UDATE:" + vcard_escape(f[FLD_UDATE]));
  return s + "END:VCARD\r\n";
}
