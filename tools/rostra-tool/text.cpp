// Text in and out of the record's fields: reading an input file into checked lines, putting
// a value into a blank-padded field (never cut), and getting a field back as text.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cp437.h"
#include "tool.h"

const field_def fields[8] = {{"lname", 0, 10},  {"fname", 10, 15}, {"categ", 25, 3},
                             {"phone", 28, 14}, {"addr1", 42, 25}, {"addr2", 67, 25},
                             {"addr3", 92, 20}, {"udate", 112, 8}};
const char phone_template[15] = "(   )___-____ ";

static const std::size_t max_file = std::size_t(256) << 20;  // far beyond any address book
static const std::size_t max_line = 10000;                   // octets in one line

std::string line_ref(const std::string &file, int number) {
  return (file == "-" ? std::string("standard input") : file) + " line " + std::to_string(number);
}

// The whole file, or standard input for "-"; false with error set.
static bool slurp(const std::string &name, std::string &data, std::string &error) {
  std::FILE *f = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
  if (!f) {
    error = name + ": " + std::strerror(errno);
    return false;
  }
  char block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
    data.append(block, n);
    if (data.size() > max_file) break;
  }
  bool bad = std::ferror(f) != 0;
  int e = errno;
  if (f != stdin) std::fclose(f);
  if (bad) error = name + ": " + std::strerror(e);
  else if (data.size() > max_file) error = name + ": larger than 256 MiB; not an address file";
  return error.empty();
}

// Length of the UTF-8 sequence at s (at most n bytes), 0 when it is not well formed.
static int utf8_len(const unsigned char *s, std::size_t n, char32_t *cp) {
  unsigned c = s[0];
  int len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (!len || std::size_t(len) > n) return 0;
  char32_t v = len == 1 ? c : c & (0x7F >> len);
  for (int i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    v = v << 6 | (s[i] & 0x3F);
  }
  static const char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < least[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  if (cp) *cp = v;
  return len;
}

// Checks one line: no NUL (binary data), not over max_line, well-formed UTF-8.
static bool check_line(const std::string &file, const std::string &s, int number, std::string &error) {
  if (s.size() > max_line) {
    error = line_ref(file, number) + ": longer than " + std::to_string(max_line) + " octets; not an address file";
    return false;
  }
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  for (std::size_t i = 0; i < s.size();) {
    if (p[i] == 0) {
      error = line_ref(file, number) + ": binary data (a NUL byte); not a text file";
      return false;
    }
    int len = utf8_len(p + i, s.size() - i, nullptr);
    if (!len) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", p[i]);
      error = line_ref(file, number) + ", column " + std::to_string(i + 1) + ": byte " + hex +
              "h is not UTF-8 text; convert the file to UTF-8";
      return false;
    }
    i += std::size_t(len);
  }
  return true;
}

// Reads an input file into lines (LF or CR LF ends), checked. A UTF-8 byte order mark is
// skipped; UTF-16 is refused by name.
bool read_lines(const std::string &name, std::vector<in_line> &lines, std::string &error) {
  std::string data;
  if (!slurp(name, data, error)) return false;
  if (data.compare(0, 2, "\xFF\xFE") == 0 || data.compare(0, 2, "\xFE\xFF") == 0) {
    error = line_ref(name, 1) + ": UTF-16 text; convert the file to UTF-8";
    return false;
  }
  std::size_t pos = data.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (int number = 1; pos < data.size(); ++number) {
    std::size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    std::string s = data.substr(pos, end - pos);
    if (!s.empty() && s.back() == '\r') s.pop_back();
    if (!check_line(name, s, number, error)) return false;
    lines.push_back({s, number});
    pos = end + 1;
  }
  return true;
}

void blank_record(char *rec) {
  std::memset(rec, ' ', RECLEN);
  std::memcpy(rec + fields[F_PHONE].offset, phone_template, 14);
}

// A character for a problem report: printable ASCII as itself, anything else as U+XXXX.
static std::string shown(char32_t c) {
  char s[16];
  if (c >= 0x21 && c <= 0x7E) std::snprintf(s, sizeof s, "'%c'", char(c));
  else std::snprintf(s, sizeof s, "U+%04X", unsigned(c));
  return s;
}

// Puts a UTF-8 value into field k, blank-padded. A value with a character the forms cannot
// hold, or wider than the field, is reported and the field left as it was: never cut.
bool put_field(char *rec, int k, const std::string &value, const std::string &where, problems &pr) {
  const field_def &f = fields[k];
  std::string bytes;
  const auto *p = reinterpret_cast<const unsigned char *>(value.data());
  bool ok = true;
  for (std::size_t i = 0; i < value.size();) {
    char32_t c = 0xFFFD;
    int len = utf8_len(p + i, value.size() - i, &c);
    if (!len) len = 1;
    if (c < 0x20 || c > 0x7E) {
      if (ok) pr.errors.push_back(where + ", " + f.name + ": character " + shown(c) +
                                  " cannot be stored (the fields hold printable ASCII only)");
      ok = false;
    } else {
      bytes += char(c);
    }
    i += std::size_t(len);
  }
  if (ok && int(bytes.size()) > f.width) {
    pr.errors.push_back(where + ", " + f.name + ": \"" + bytes + "\" is " + std::to_string(bytes.size()) +
                        " characters; the field holds " + std::to_string(f.width));
    ok = false;
  }
  if (!ok) return false;
  std::memset(rec + f.offset, ' ', std::size_t(f.width));
  std::memcpy(rec + f.offset, bytes.data(), bytes.size());
  return true;
}

static void put_utf8(std::string &s, char32_t c) {
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | c >> 6), s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xE0 | c >> 12), s += char(0x80 | (c >> 6 & 0x3F)), s += char(0x80 | (c & 0x3F));
  }
}

// Field k as text without its trailing blanks. Bytes outside 20h-7Eh (only in files made
// elsewhere) become the code page 437 characters the program shows for them; odd says so.
std::string get_field(const char *rec, int k, bool *odd) {
  const field_def &f = fields[k];
  int len = f.width;
  while (len > 0 && rec[f.offset + len - 1] == ' ') --len;
  std::string s;
  for (int i = 0; i < len; ++i) {
    auto c = static_cast<unsigned char>(rec[f.offset + i]);
    if (c >= 0x20 && c <= 0x7E) {
      s += char(c);
    } else {
      put_utf8(s, pc::cp437_to_unicode(c));
      if (odd) *odd = true;
    }
  }
  return s;
}

std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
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

// The add form stores nothing when both names are blank; an import does the same, loudly.
bool check_name(const char *rec, const std::string &where, problems &pr) {
  static const char blanks[KEYLEN + 1] = "                         ";
  if (qkeycomp(rec, blanks) != 0) return true;
  pr.errors.push_back(where + ": no last name and no first name; such a record cannot be stored");
  return false;
}
