// vCard values as text: split at the separators that are not escaped, and unescaped; their
// transfer encodings (quoted-printable, base64) undone.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/core.h"

#include "vcard/vcard.h"

std::vector<std::string> vcard_split(const std::string &value, char sep) {
  std::vector<std::string> parts;
  parts.reserve(std::size_t(std::count(value.begin(), value.end(), sep)) + 1);
  parts.emplace_back();
  std::size_t start = 0;  // of the part's run of characters not yet taken
  for (std::size_t i = 0; i < value.size();) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      i += 2;
    } else if (value[i] == sep) {
      parts.back().append(value, start, i - start);
      parts.emplace_back();
      start = ++i;
    } else {
      ++i;
    }
  }
  parts.back().append(value, start, std::string::npos);
  return parts;
}

// \\ \, \; and \n (or \N) back to their characters; any other escaped character is itself.
std::string vcard_unescape(const std::string &value) {
  if (value.find('\\') == std::string::npos) return value;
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

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string quoted_printable(const std::string &s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    int hi = i + 2 < s.size() ? hex_digit(s[i + 1]) : -1, lo = i + 2 < s.size() ? hex_digit(s[i + 2]) : -1;
    if (s[i] == '=' && hi >= 0 && lo >= 0) out += char(hi << 4 | lo), i += 2;
    else out += s[i];
  }
  return out;
}

bool base64(const std::string &s, std::string &out) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  unsigned acc = 0;
  int bits = 0;
  for (char c : s) {
    if (c == '=' || c == ' ' || c == '\t') continue;
    const char *d = std::strchr(digits, c);
    if (!d || !c) return false;
    acc = acc << 6 | unsigned(d - digits), bits += 6;
    if (bits >= 8) bits -= 8, out += char(acc >> bits & 0xFF);
  }
  return true;
}

// Whether the value's bytes are their own UTF-8 in encoding e: well-formed UTF-8, or ASCII.
bool utf8_as_it_is(const std::string &s, encoding e) {
  std::size_t i = 0;
  for (std::uint64_t w; i + 8 <= s.size(); i += 8) {  // ASCII, eight bytes at a time
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  while (i < s.size()) {
    char32_t cp;
    int len = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : e == encoding::utf8 ? utf8_at(s, i, cp) : 0;
    if (!len) return false;
    i += std::size_t(len);
  }
  return true;
}
