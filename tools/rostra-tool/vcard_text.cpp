// vCard values as text: split at the separators that are not escaped, and unescaped.
#include <algorithm>

#include "vcard.h"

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
