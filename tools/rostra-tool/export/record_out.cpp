// A record's vCard, CSV row and query line written straight into the output buffer, and
// the look-up tests on a record, all on fixed buffers. The CSV row and the query line are
// written by one function each, onto the output or a string (csv_row, query_line); the
// card by vcard_into, the writer of vcard_card, which the vdir export and the sync write;
// the tests decide as name_matches and phone_matches do.
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "export/export_p.h"
#include "vcard/vcard.h"

namespace {

bool untouched_phone(const char *rec) {
  return std::memcmp(rec + rec_field[FLD_PHONE].offset, phone_template, rec_field[FLD_PHONE].width) == 0;
}

}  // namespace

void card_out(const char *rec, long place) {
  char uid[own_uid_len];
  record_uid_into(uid, rec, place);
  char *const d = out_room(vcard_most(sizeof uid));
  out_used(vcard_into(d, rec, std::string_view(uid, sizeof uid)));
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
  field_text fs[NFIELDS];
  record_texts(rec, fs);
  char *const start = to.room(1024), *d = start;
  for (int k = 0; k < NFIELDS; ++k) {
    const field_text &f = fs[k];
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
  field_text f[NFIELDS];
  record_texts(rec, f);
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
  field_text last, first;
  name_texts(rec, last, first);
  for (field_text *x : {&last, &first})
    for (std::size_t i = 0; i < x->n; ++i)
      if (x->b[i] >= 'a' && x->b[i] <= 'z') x->b[i] = char(x->b[i] - 32);
  auto holds = [&](const char *h, std::size_t n) { return t.size() <= n && ::memmem(h, n, t.data(), t.size()); };
  if (t.empty() || holds(last.b, last.n) || holds(first.b, first.n)) return true;
  if (last.empty() || first.empty()) return false;  // "first last" is then one of them
  text_line both;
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
