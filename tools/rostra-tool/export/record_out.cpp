// A record's vCard, CSV row and query line written straight into the output buffer, and
// the look-up tests on a record, all on fixed buffers. The CSV row and the query line are
// written by one function each, onto the output or a string (csv_row, query_line); the
// card's bytes are those of vcard_card (with record_uid), which the vdir export and the
// sync write, and the tests decide as name_matches and phone_matches do.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "export/export_p.h"
#include "platform/machine/cp437.h"

namespace {

// Each byte as get_field shows it: printable ASCII as it is, the rest its code page 437
// character in UTF-8.
struct utf8_char {
  unsigned char len;
  char b[4];
};
const utf8_char *make_table() {
  static utf8_char t[256];
  for (int c = 0; c < 256; ++c) {
    std::string s;
    if (c >= 0x20 && c <= 0x7E) s += char(c);
    else put_utf8(s, pc::cp437_to_unicode(static_cast<unsigned char>(c)));
    t[c].len = static_cast<unsigned char>(s.size());
    std::memcpy(t[c].b, s.data(), s.size());
  }
  return t;
}
const utf8_char *const utf8 = make_table();

// A line being made: ample for the longest property a record gives.
struct line {
  char b[1024];
  std::size_t n = 0;
  void add(const char *s, std::size_t k) { std::memcpy(b + n, s, k), n += k; }
  void add(const char *s) { add(s, std::strlen(s)); }
};

// Field k's text without its trailing blanks, as get_field gives it; quotes: it holds a
// comma or a double quote.
struct text {
  char b[4 * 25 + 4];  // room for a whole character past the longest field's end
  std::size_t n = 0;
  bool quotes = false;
  bool empty() const { return n == 0; }
};
// One function for each field, so that its width is known where its bytes are looked at.
template <int K>
void field(const char *rec, text &t) {
  constexpr int width = rec_field[K].width;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(rec + rec_field[K].offset);
  int len = width;
  for (std::uint64_t v; len >= 8 && (std::memcpy(&v, p + len - 8, 8), v == 0x2020202020202020ull);) len -= 8;
  while (len > 0 && p[len - 1] == ' ') --len;
  unsigned quotes = 0, other = 0;  // over the whole width: the trailing blanks change neither
  for (int i = 0; i < width; ++i) {
    quotes |= unsigned(p[i] == ',') | unsigned(p[i] == '"');
    other |= unsigned(p[i] - 0x20u >= 0x5Fu);
  }
  t.quotes = quotes != 0;
  if (!other) {  // printable ASCII, as most fields of every book: the bytes themselves
    std::memcpy(t.b, p, std::size_t(width));
    t.n = std::size_t(len);
    return;
  }
  char *d = t.b;
  for (int i = 0; i < len; ++i) {
    unsigned c = p[i];
    std::memcpy(d, utf8[c].b, 4);
    d += utf8[c].len;
  }
  t.n = std::size_t(d - t.b);
}

void fields(const char *rec, text *f) {
  field<0>(rec, f[0]), field<1>(rec, f[1]), field<2>(rec, f[2]), field<3>(rec, f[3]);
  field<4>(rec, f[4]), field<5>(rec, f[5]), field<6>(rec, f[6]), field<7>(rec, f[7]);
  static_assert(NFIELDS == 8, "every field");
}

// The text escaped as vcard_escape escapes it (its line breaks cannot occur here).
void escaped(line &l, const char *s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (c == '\\' || c == ',' || c == ';') l.b[l.n++] = '\\';
    l.b[l.n++] = c;
  }
}
void escaped(line &l, const text &t) { escaped(l, t.b, t.n); }

// The line folded as vcard_fold folds it, with its CR LF.
void folded(const line &l) {
  if (l.n <= 75) {  // one line needs no fold
    char o[80];
    std::memcpy(o, l.b, l.n);
    o[l.n] = '\r', o[l.n + 1] = '\n';
    return out_put(o, l.n + 2);
  }
  char o[1600];
  std::size_t n = 0;
  int count = 0;
  for (std::size_t i = 0; i < l.n;) {
    auto c = static_cast<unsigned char>(l.b[i]);
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (count + int(len) > 75) {
      o[n++] = '\r', o[n++] = '\n', o[n++] = ' ';
      count = 1;
    }
    for (std::size_t j = 0; j < len && i + j < l.n; ++j) o[n++] = l.b[i + j];
    count += int(len);
    i += len;
  }
  o[n++] = '\r', o[n++] = '\n';
  out_put(o, n);
}

std::uint64_t fnv1a(const char *s, std::size_t n, std::uint64_t h) {
  for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 0x100000001B3ull;
  return h;
}

void hex(line &l, std::uint64_t v, int digits) {
  static const char x[] = "0123456789abcdef";
  for (int i = digits - 1; i >= 0; --i) l.b[l.n++] = x[v >> (4 * i) & 0xF];
}

// record_uid's UID: the key with a to z as A to Z, "#" and the place, hashed twice.
void uid(line &l, const char *rec, long place) {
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
  l.add("urn:uuid:ad0b057a-");
  hex(l, a >> 48 & 0xFFFF, 4);
  l.add("-8");
  hex(l, a >> 36 & 0xFFF, 3);
  l.b[l.n++] = '-';
  hex(l, 0x8000 | (a >> 22 & 0x3FFF), 4);
  l.b[l.n++] = '-';
  hex(l, b & 0xFFFFFFFFFFFFull, 12);
}

// A company's name as vcard_write's company_name makes it.
void company(const char *rec, text &t) {
  const utf8_char *u = utf8;
  t.n = 0;
  for (int i = 1; i < KEYLEN; ++i) {
    auto c = static_cast<unsigned char>(rec[i]);
    if (c == ' ' && (t.n == 0 || t.b[t.n - 1] == ' ')) continue;
    std::memcpy(t.b + t.n, u[c].b, u[c].len), t.n += u[c].len;
  }
  std::size_t a = 0;
  while (a < t.n && (t.b[a] == ' ' || t.b[a] == '\t')) ++a;
  while (t.n > a && (t.b[t.n - 1] == ' ' || t.b[t.n - 1] == '\t')) --t.n;
  std::memmove(t.b, t.b + a, t.n - a), t.n -= a;
}

// udate_to_rev's timestamp of a change date MM/DD/YY that is a real day; false for any other.
bool rev_of(const char *d, line &l) {
  for (int i : {0, 1, 3, 4, 6, 7})
    if (d[i] < '0' || d[i] > '9') return false;
  if (d[2] != '/' || d[5] != '/') return false;
  int mm = (d[0] - '0') * 10 + d[1] - '0', dd = (d[3] - '0') * 10 + d[4] - '0', yy = (d[6] - '0') * 10 + d[7] - '0';
  int year = yy < 80 ? 2000 + yy : 1900 + yy;
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (mm < 1 || mm > 12 || dd < 1 || dd > (mm == 2 && leap ? 29 : days[mm - 1])) return false;
  char s[15] = {char('0' + year / 1000), char('0' + year / 100 % 10), char('0' + year / 10 % 10), char('0' + year % 10),
                d[0], d[1], d[3], d[4], 'T', '0', '0', '0', '0', '0', '0'};
  l.add(s, sizeof s);
  return true;
}

bool untouched_phone(const char *rec) {
  return std::memcmp(rec + rec_field[FLD_PHONE].offset, phone_template, rec_field[FLD_PHONE].width) == 0;
}

const char own_head[] = "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//ROSTRA//rostra-tool//EN\r\n";

}  // namespace

void card_out(const char *rec, long place) {
  text f[NFIELDS];
  fields(rec, f);
  out_put(own_head, sizeof own_head - 1);
  line l;
  l.add("UID:");
  uid(l, rec, place);
  folded(l);
  auto names = [&](line &m) { escaped(m, f[FLD_LNAME]), m.b[m.n++] = ';', escaped(m, f[FLD_FNAME]); };
  if (rec[0] == '*') {
    text name;
    company(rec, name);
    out_put("KIND:org\r\nN:;;;;\r\n", 18);
    for (const char *p : {"FN:", "ORG:"}) {
      line m;
      m.add(p), escaped(m, name);
      folded(m);
    }
    line m;
    m.add("X-ROSTRA-NAME:"), names(m);
    folded(m);
  } else {
    line m;
    m.add("N:"), names(m), m.add(";;;");
    folded(m);
    line fn;
    fn.add("FN:");
    escaped(fn, f[FLD_FNAME]);
    if (!f[FLD_FNAME].empty() && !f[FLD_LNAME].empty()) fn.b[fn.n++] = ' ';
    escaped(fn, f[FLD_LNAME]);
    folded(fn);
  }
  if (!untouched_phone(rec)) {
    line m;
    m.add("TEL;VALUE=text:"), escaped(m, f[FLD_PHONE]);
    folded(m);
  }
  if (!f[FLD_ADDR1].empty() || !f[FLD_ADDR2].empty() || !f[FLD_ADDR3].empty()) {
    line m;
    m.add("ADR:;;"), escaped(m, f[FLD_ADDR1]), m.add(";"), escaped(m, f[FLD_ADDR2]), m.add(";;;");
    escaped(m, f[FLD_ADDR3]);
    folded(m);
  }
  if (!f[FLD_CATEG].empty()) {
    line m;
    m.add("CATEGORIES:"), escaped(m, f[FLD_CATEG]);
    folded(m);
  }
  line rev;
  rev.add("REV:");
  if (rev_of(rec + rec_field[FLD_UDATE].offset, rev)) {
    rev.add("\r\n");
    out_put(rev.b, rev.n);
  } else if (!f[FLD_UDATE].empty()) {
    line m;
    m.add("X-ROSTRA-UDATE:"), escaped(m, f[FLD_UDATE]);
    folded(m);
  }
  out_put("END:VCARD\r\n", 11);
}

// csv_quote's rule: quoted when the field holds a comma or a quote or begins or ends with a
// blank (a NUL shows as one; line breaks cannot occur here).
namespace {

// Where a form is written: straight into the output buffer, or onto a string.
struct to_output {
  char *room(std::size_t n) { return out_room(n); }
  void used(char *start, std::size_t n) { (void)start, out_used(n); }
};
struct to_string {
  explicit to_string(std::string &out) : s(out) {}
  std::string &s;
  char buf[1024];
  char *room(std::size_t) { return buf; }
  void used(char *start, std::size_t n) { s.append(start, n); }
};

// The CSV row: the fields separated by commas, a field with a comma, a double quote or a
// blank at either end in double quotes (a quote doubled), CRLF at the end.
template <class To>
void csv_form(const char *rec, To &to) {
  text fs[NFIELDS];
  fields(rec, fs);
  char *const start = to.room(1024), *d = start;
  for (int k = 0; k < NFIELDS; ++k) {
    const text &f = fs[k];
    if (k) *d++ = ',';
    bool quote = f.quotes || (f.n && (f.b[0] == ' ' || f.b[f.n - 1] == ' '));
    if (!quote) {
      std::memcpy(d, f.b, f.n), d += f.n;
      continue;
    }
    *d++ = '"';
    for (std::size_t i = 0; i < f.n; ++i) {
      if (f.b[i] == '"') *d++ = '"';
      *d++ = f.b[i];
    }
    *d++ = '"';
  }
  *d++ = '\r', *d++ = '\n';
  to.used(start, std::size_t(d - start));
}

// The query line: the fields separated by tabs, the phone still holding the add form's
// template as empty.
template <class To>
void query_form(const char *rec, To &to) {
  text f[NFIELDS];
  fields(rec, f);
  char *const start = to.room(1024), *d = start;
  for (int k = 0; k < NFIELDS; ++k) {
    if (k) *d++ = '\t';
    if (k != FLD_PHONE || !untouched_phone(rec)) std::memcpy(d, f[k].b, f[k].n), d += f[k].n;
  }
  *d++ = '\n';
  to.used(start, std::size_t(d - start));
}

}  // namespace

void csv_out(const char *rec) {
  to_output to;
  csv_form(rec, to);
}

std::string csv_row(const char *rec) {
  std::string s;
  to_string to(s);
  csv_form(rec, to);
  return s;
}

void query_out(const char *rec) {
  to_output to;
  query_form(rec, to);
}

std::string query_line(const char *rec) {
  std::string s;
  to_string to(s);
  query_form(rec, to);
  return s;
}

// Trailing blanks are no control codes, so the whole record can be looked at at once.
bool field_odd(const char *rec) {
  unsigned odd = 0;
  for (int i = 0; i < RECLEN; ++i) {
    unsigned c = static_cast<unsigned char>(rec[i]);
    odd |= unsigned(c < 0x20) | unsigned(c == 0x7F);
  }
  return odd != 0;
}

// name_matches: in the last name, the first name or "first last", a to z as A to Z.
bool name_found(const char *rec, const std::string &t) {
  // The text's first character, when it is ASCII and no blank, can only come from a byte of
  // the two names that is that letter in either case: most records end here.
  if (!t.empty() && t[0] != ' ' && static_cast<unsigned char>(t[0]) < 0x80) {
    char c = t[0], lower = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    if (!std::memchr(rec, c, KEYLEN) && (lower == c || !std::memchr(rec, lower, KEYLEN))) return false;
  }
  text last, first;
  field<FLD_LNAME>(rec, last), field<FLD_FNAME>(rec, first);
  for (text *x : {&last, &first})
    for (std::size_t i = 0; i < x->n; ++i)
      if (x->b[i] >= 'a' && x->b[i] <= 'z') x->b[i] = char(x->b[i] - 32);
  auto holds = [&](const char *h, std::size_t n) { return t.size() <= n && ::memmem(h, n, t.data(), t.size()); };
  if (t.empty() || holds(last.b, last.n) || holds(first.b, first.n)) return true;
  if (last.empty() || first.empty()) return false;  // "first last" is then one of them
  line both;
  both.add(first.b, first.n), both.b[both.n++] = ' ', both.add(last.b, last.n);
  return holds(both.b, both.n);
}

// phone_matches: the digits of the phone field (only its ASCII digits are digits).
bool phone_found(const char *rec, const std::string &digits) {
  char mine[14];
  std::size_t n = 0;
  const char *p = rec + rec_field[FLD_PHONE].offset;
  int len = rec_field[FLD_PHONE].width;
  while (len > 0 && p[len - 1] == ' ') --len;
  for (int i = 0; i < len; ++i)
    if (p[i] >= '0' && p[i] <= '9') mine[n++] = p[i];
  if (n == 0 || digits.empty()) return false;
  if (n == digits.size() && std::memcmp(mine, digits.data(), n) == 0) return true;
  const char *shorter = n < digits.size() ? mine : digits.data(), *longer = n < digits.size() ? digits.data() : mine;
  std::size_t ns = n < digits.size() ? n : digits.size(), nl = n < digits.size() ? digits.size() : n;
  return ns >= 7 && std::memcmp(longer + nl - ns, shorter, ns) == 0;
}
