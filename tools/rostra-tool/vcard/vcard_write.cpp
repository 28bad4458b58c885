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
#include <cstring>

#include "core/core.h"
#include "layout.h"
#include "platform/machine/cp437.h"
#include "vcard/vcard.h"

const char own_prodid[] = "-//ROSTRA//rostra-tool//EN";  // as own_head below gives it
static const char uid_mark[] = "ad0b057a";

// value's bytes escaped at d: a backslash before \\ , and ;, a line break as \\n. Returns
// where they end.
static char *escape_into(char *d, const char *value, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    char c = value[i];
    if (c == '\\' || c == ',' || c == ';') *d++ = '\\';
    else if (c == '\n') *d++ = '\\', c = 'n';
    *d++ = c;
  }
  return d;
}

std::string vcard_escape(const std::string &value) {
  std::string s(2 * value.size(), '\0');
  s.resize(std::size_t(escape_into(s.data(), value.data(), value.size()) - s.data()));
  return s;
}

// Content lines folded as they are written: no line over 75 octets, a UTF-8 character
// never split, each continuation begun with one blank. A line given in pieces folds as the
// whole would where no piece ends inside a character.
struct folding {
  char *d;
  int count = 0;
};
static void fold_add(folding &f, const char *s, std::size_t n) {
  for (std::size_t i = 0; i < n;) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (f.count + int(len) > 75) *f.d++ = '\r', *f.d++ = '\n', *f.d++ = ' ', f.count = 1;
    for (std::size_t j = 0; j < len && i + j < n; ++j) *f.d++ = s[i + j];
    f.count += int(len);
    i += len;
  }
}
// The line's CR LF; where the output ends.
static char *fold_end(folding &f) {
  *f.d++ = '\r', *f.d++ = '\n';
  return f.d;
}
static char *fold_into(char *d, const char *line, std::size_t n) {
  if (n <= 75) {  // one line needs no fold, as most of a card's are
    std::memcpy(d, line, n);
    d[n] = '\r', d[n + 1] = '\n';
    return d + n + 2;
  }
  folding f{d};
  fold_add(f, line, n);
  return fold_end(f);
}
// The most bytes a line of n bytes takes folded: a fold at least every 64 bytes.
static std::size_t folded_most(std::size_t n) { return n + 3 * (n / 64 + 1) + 2; }

std::string vcard_fold(const std::string &line) {
  std::string s(folded_most(line.size()), '\0');
  s.resize(std::size_t(fold_into(s.data(), line.data(), line.size()) - s.data()));
  return s;
}

static int year_of(int yy) { return yy < 80 ? 2000 + yy : 1900 + yy; }

static int days_in(int month, int year) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// The REV value of a change date MM/DD/YY that is a real day, as 15 bytes at out; false
// for any other.
static bool rev_into(const char *d, char *out) {
  for (int i : {0, 1, 3, 4, 6, 7})
    if (d[i] < '0' || d[i] > '9') return false;
  if (d[2] != '/' || d[5] != '/') return false;
  int mm = (d[0] - '0') * 10 + d[1] - '0', dd = (d[3] - '0') * 10 + d[4] - '0';
  int year = year_of((d[6] - '0') * 10 + d[7] - '0');
  if (mm < 1 || mm > 12 || dd < 1 || dd > days_in(mm, year)) return false;
  const char s[15] = {char('0' + year / 1000), char('0' + year / 100 % 10), char('0' + year / 10 % 10),
                      char('0' + year % 10), d[0], d[1], d[3], d[4], 'T', '0', '0', '0', '0', '0', '0'};
  std::memcpy(out, s, sizeof s);
  return true;
}

std::string udate_to_rev(const char *udate) {
  char s[15];
  return rev_into(udate, s) ? std::string(s, sizeof s) : std::string();
}

static std::uint64_t fnv1a(const char *s, std::size_t n, std::uint64_t h) {
  for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 0x100000001B3ull;
  return h;
}

static char *hex(char *d, std::uint64_t v, int digits) {
  static const char x[] = "0123456789abcdef";
  for (int i = digits - 1; i >= 0; --i) *d++ = x[v >> (4 * i) & 0xF];
  return d;
}

// The UID of a record: its key with a to z as A to Z, "#" and its place (0, 1, ...) among
// the records of that key, hashed twice into a UUID of version 8 behind the tool's mark.
void record_uid_into(char *d, const char *rec, long place) {
  char key[KEYLEN + 24];
  for (int i = 0; i < KEYLEN; ++i) {
    char c = rec[i];
    key[i] = c >= 'a' && c <= 'z' ? char(c - 32) : c;
  }
  std::size_t n = KEYLEN;
  key[n++] = '#';
  char digits[24];
  int nd = 0;
  for (unsigned long v = static_cast<unsigned long>(place); nd == 0 || v; v /= 10) digits[nd++] = char('0' + v % 10);
  while (nd) key[n++] = digits[--nd];
  std::uint64_t a = fnv1a(key, n, 0xCBF29CE484222325ull), b = fnv1a(key, n, 0x84222325CBF29CE4ull);
  std::memcpy(d, "urn:uuid:", 9), std::memcpy(d + 9, uid_mark, 8), d[17] = '-';
  d = hex(d + 18, a >> 48 & 0xFFFF, 4);
  *d++ = '-', *d++ = '8';
  d = hex(d, a >> 36 & 0xFFF, 3);
  *d++ = '-';
  d = hex(d, 0x8000 | (a >> 22 & 0x3FFF), 4);
  *d++ = '-';
  hex(d, b & 0xFFFFFFFFFFFFull, 12);
}

std::string record_uid(const char *rec, long place) {
  char s[own_uid_len];
  record_uid_into(s, rec, place);
  return std::string(s, sizeof s);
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
// name, runs of blanks as one, no blanks or tabs at either end.
static void company_into(const char *rec, field_text &t) {
  t.n = 0;
  for (int i = 1; i < KEYLEN; ++i) {
    auto c = static_cast<unsigned char>(rec[i]);
    if (c == ' ' && (t.n == 0 || t.b[t.n - 1] == ' ')) continue;
    std::memcpy(t.b + t.n, cp437_utf8[c].b, cp437_utf8[c].len), t.n += cp437_utf8[c].len;
  }
  std::size_t a = 0;
  while (a < t.n && (t.b[a] == ' ' || t.b[a] == '\t')) ++a;
  while (t.n > a && (t.b[t.n - 1] == ' ' || t.b[t.n - 1] == '\t')) --t.n;
  std::memmove(t.b, t.b + a, t.n - a), t.n -= a;
}

std::string company_name(const char *rec) {
  field_text t;
  company_into(rec, t);
  return std::string(t.b, t.n);
}

namespace {

// The properties of a record's card, each made on a line and folded into the card.
struct card_writer {
  char *d;
  const field_text *f;
  void esc(text_line &l, const field_text &t) { l.n = std::size_t(escape_into(l.b + l.n, t.b, t.n) - l.b); }
  void put(const text_line &l) { d = fold_into(d, l.b, l.n); }
  void put(const char *prop, const field_text &t) {
    text_line l;
    l.add(prop), esc(l, t), put(l);
  }
  void names(text_line &l) { esc(l, f[FLD_LNAME]), l.add(";"), esc(l, f[FLD_FNAME]); }
  void raw(const char *s, std::size_t n) { std::memcpy(d, s, n), d += n; }
};

// The card's name lines: a company's KIND, empty N, name in FN and ORG and its two fields in
// X-ROSTRA-NAME; a person's N and "first last" in FN.
void name_lines(card_writer &o, const char *rec) {
  text_line l;
  if (rec[0] == '*') {
    field_text name;
    company_into(rec, name);
    o.raw("KIND:org\r\nN:;;;;\r\n", 18);
    o.put("FN:", name), o.put("ORG:", name);
    l.add("X-ROSTRA-NAME:"), o.names(l), o.put(l);
    return;
  }
  l.add("N:"), o.names(l), l.add(";;;"), o.put(l);
  text_line fn;
  fn.add("FN:"), o.esc(fn, o.f[FLD_FNAME]);
  if (!o.f[FLD_FNAME].empty() && !o.f[FLD_LNAME].empty()) fn.add(" ");
  o.esc(fn, o.f[FLD_LNAME]), o.put(fn);
}

const char own_head[] = "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//ROSTRA//rostra-tool//EN\r\n";

}  // namespace

std::size_t vcard_into(char *const start, const char *rec, std::string_view uid) {
  field_text f[NFIELDS];
  record_texts(rec, f);
  card_writer o{start, f};
  o.raw(own_head, sizeof own_head - 1);
  if (uid.size() <= 75 - 4) {  // the tool's own UIDs: one line
    o.raw("UID:", 4), o.raw(uid.data(), uid.size()), o.raw("\r\n", 2);
  } else {
    folding u{o.d};
    fold_add(u, "UID:", 4), fold_add(u, uid.data(), uid.size());
    o.d = fold_end(u);
  }
  name_lines(o, rec);
  if (std::memcmp(rec + rec_field[FLD_PHONE].offset, phone_template, rec_field[FLD_PHONE].width) != 0)
    o.put("TEL;VALUE=text:", f[FLD_PHONE]);
  if (!f[FLD_ADDR1].empty() || !f[FLD_ADDR2].empty() || !f[FLD_ADDR3].empty()) {
    text_line l;
    l.add("ADR:;;"), o.esc(l, f[FLD_ADDR1]), l.add(";"), o.esc(l, f[FLD_ADDR2]), l.add(";;;");
    o.esc(l, f[FLD_ADDR3]), o.put(l);
  }
  if (!f[FLD_CATEG].empty()) o.put("CATEGORIES:", f[FLD_CATEG]);
  char rev[15];
  if (rev_into(rec + rec_field[FLD_UDATE].offset, rev)) o.raw("REV:", 4), o.raw(rev, sizeof rev), o.raw("\r\n", 2);
  else if (!f[FLD_UDATE].empty()) o.put("X-ROSTRA-UDATE:", f[FLD_UDATE]);
  o.raw("END:VCARD\r\n", 11);
  return std::size_t(o.d - start);
}

std::string vcard_card(const char *rec, const std::string &uid) {
  std::string s(vcard_most(uid.size()), '\0');
  s.resize(vcard_into(s.data(), rec, uid));
  return s;
}
