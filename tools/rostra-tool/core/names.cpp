// A person's name written on one line (a vCard's FN, a CSV's full name) made into the two
// name fields, and a last name too wide for its field made to fit by the part people look
// it up by.
#include <cstring>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "layout.h"

namespace {

// Whether w (dots and case aside) is a suffix that follows a name: generation and degrees.
// Not V or VI, not Jun or Sen, nor MA: given names and initials too.
bool suffix(std::string_view w) {
  std::string k;
  for (char c : w)
    if (c != '.') k += c >= 'a' && c <= 'z' ? char(c - 32) : c;
  static const char *const known[] = {"JR", "JNR", "SR", "SNR", "II", "III", "IV", "PHD", "MD", "ESQ", "DDS", "DVM",
                                      "CPA", "MBA", "JD", "RN", "MSC", "OBE", "MBE", "CBE", "KBE", "QC", "KC"};
  for (const char *s : known)
    if (k == s) return true;
  return false;
}

// The words of s between blanks.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> w;
  for (std::size_t at = 0; at < s.size();) {
    std::size_t end = s.find(' ', at);
    if (end == std::string_view::npos) end = s.size();
    if (end > at) w.push_back(s.substr(at, end - at));
    at = end + 1;
  }
  return w;
}

// The words that begin a compound last name (van der Berg, de la Cruz, von Neumann, da
// Silva, ter Horst, Mac Giolla), in any case.
bool particle(std::string_view w) {
  static const char *const known[] = {  // in capitals, as same_upper compares
      "VAN", "VON", "VOM", "DER", "DEN", "DE", "DEL", "DELLA", "DEI", "DEGLI", "DAL", "DALLA", "DI", "DA", "DAS", "DOS",
      "DO",  "DU",  "DES", "LA",  "LE",  "LO", "TER", "TEN",   "TE",  "HET",   "'T",  "OP",    "ZU", "ZUM", "ZUR", "UND",
      "AF",  "AV",  "MAC", "MC"};
  for (const char *p : known)
    if (same_upper(w, p)) return true;
  return false;
}

// A particle the way the languages shorten one: its initial and a dot (van der as v.d.),
// Mac as Mc, 't as it is.
std::string particle_short(std::string_view w) {
  if (w.size() >= 2 && w[0] == '\'') return std::string(w);
  if (same_upper(w, "MAC") || same_upper(w, "MC")) return std::string(1, w[0]) + (w[1] == 'A' || w[1] == 'C' ? "C" : "c");
  return std::string(1, w[0]) + ".";
}

}  // namespace

// A last name too wide for width: particles first (their initials, "van der Berg" as
// "v.d. Berg", then "v.d.Berg"), then the name after them alone; an attached Mac as Mc
// (MacAllister as McAllister). What it gives may still be too wide (the caller cuts it); it
// never is the particles alone, which nobody looks a person up by.
std::string last_name_to_fit(const std::string &bytes, std::size_t width) {
  std::vector<std::string_view> w = words(bytes);
  std::size_t n = 0;  // the particles before the name itself, which has at least one word
  while (n + 1 < w.size() && particle(w[n])) ++n;
  std::string core;
  for (std::size_t i = n; i < w.size(); ++i) core.append(core.empty() ? "" : " ").append(w[i]);
  const bool mac = core.size() > 4 && core.compare(0, 3, "Mac") == 0 && core[3] >= 'A' && core[3] <= 'Z';
  if (mac) {
    std::string mc = "Mc" + core.substr(3);  // only a capital after it: Machado is no Mac
    if (n == 0 || mc.size() <= width) core = mc;
  }
  if (n == 0) return mac ? core : bytes;
  std::string initials;
  for (std::size_t i = 0; i < n; ++i) initials += particle_short(w[i]);
  if (initials.size() + 1 + core.size() <= width) return initials + " " + core;
  if (initials.back() == '.' && initials.size() + core.size() <= width) return initials + core;
  return core;
}

// The last name of a line without a comma: the last word, with a suffix before it its
// name ("John Smith Jr."), and the particles before that ("Ludwig van Beethoven": van
// Beethoven; "Anna Maria de la Cruz": de la Cruz); a first word is always a first name.
static std::size_t last_name_at(std::string_view head, bool suffix_after) {
  std::vector<std::string_view> w = words(head);
  if (w.size() < 2) return 0;
  std::size_t at = w.size() - 1;
  if (!suffix_after && suffix(w[at])) --at;  // "Smith Jr." is a last name alone
  while (at > 1 && particle(w[at - 1])) --at;
  return std::size_t(w[at].data() - head.data());
}

// Names from one line of text. A comma divides "family, given" ("Shumway, Gordon"); without
// one, the last name is as last_name_at finds it and the words before it the first name. A
// suffix after a comma, as the last word, or after the given name ("Smith, John Jr.") stays
// with the last name as it is written ("Martin Luther King, Jr.": "King, Jr." and "Martin
// Luther"), so that a father and a son of one name stay two people.
bool put_full_name(char *rec, std::string_view full, std::string &reason) {
  std::string_view fn = trimmed(full);
  std::size_t tail = fn.size();  // the suffixes begin here
  for (std::size_t comma; (comma = fn.substr(0, tail).rfind(',')) != std::string_view::npos && comma > 0 &&
                          suffix(trimmed(fn.substr(comma + 1, tail - comma - 1)));)
    tail = comma;
  std::string_view head = trimmed(fn.substr(0, tail)), first;
  std::string last_name;
  const std::size_t comma = head.find(',');
  if (comma != std::string_view::npos) {
    last_name = trimmed(head.substr(0, comma)), first = trimmed(head.substr(comma + 1));
    std::size_t sp = first.find_last_of(' ');
    if (sp != std::string_view::npos && suffix(first.substr(sp + 1)))
      last_name.append(" ").append(first.substr(sp + 1)), first = trimmed(first.substr(0, sp));
  } else {
    std::size_t at = last_name_at(head, tail != fn.size());
    last_name = trimmed(head.substr(at)), first = trimmed(head.substr(0, at));
  }
  last_name += fn.substr(tail);
  return put_field(rec, FLD_LNAME, last_name, reason) && put_field(rec, FLD_FNAME, first, reason);
}
