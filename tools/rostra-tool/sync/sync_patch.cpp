// A record's changed fields put into its card, and nothing else touched. Only the
// properties a record maps to change, and only for the fields asked: the names (N's family
// and given names, FN where it was made from N, this tool's X-ROSTRA-NAME and, on its
// company cards, FN and ORG made from it), the TEL and the ADR that the record took, the
// first category that fits the field, the change date (REV). A changed property keeps its
// group, its place and its parameters (less a transfer encoding and charset, since the new
// value is written plain); a missing one is added before END:VCARD. Every other line stays
// byte for byte, in its place, with the card's own line ends.
#include <algorithm>
#include <cstring>
#include <map>

#include "core/core.h"
#include "platform/machine/cp437.h"
#include "sync/sync_p.h"
#include "vcard/vcard.h"

namespace {

struct patch {
  const std::string &bytes;
  std::vector<card_line> lines;
  std::string eol, version;
  std::map<std::size_t, std::string> repl;  // line index: its new text ("" removes it)
  std::vector<std::string> added;
};

// The index of the nth content line called name in the card (from 0), -1 when none.
int nth(const patch &p, const char *name, int n = 0) {
  for (std::size_t i = 0; i < p.lines.size(); ++i)
    if (p.lines[i].depth == 1 && p.lines[i].name == name && n-- == 0) return int(i);
  return -1;
}

bool ascii(const std::string &s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The parameters without a transfer encoding or a charset (vCard 2.1's bare ones too);
// VALUE=uri becomes VALUE=text for a plain value.
std::string plain_params(const std::string &params, bool text_value) {
  std::string out;
  bool quoted = false;
  std::vector<std::string> parts(1);
  for (char c : params) {
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) parts.emplace_back();
    else parts.back() += c;
  }
  for (const auto &part : parts) {
    std::string u = upper(trim(part));
    if (u.empty() || u.rfind("ENCODING=", 0) == 0 || u.rfind("CHARSET=", 0) == 0 || u == "QUOTED-PRINTABLE" ||
        u == "BASE64" || u == "8BIT" || u == "7BIT")
      continue;
    out += ";" + (text_value && u == "VALUE=URI" ? std::string("VALUE=text") : part);
  }
  return out;
}

// One content line in the card's own form: folded, with its line ends.
std::string line(const patch &p, const std::string &group, const std::string &name, const std::string &params,
                 const std::string &value) {
  std::string extra = p.version == "2.1" && !ascii(value) ? ";CHARSET=UTF-8" : "";
  std::string s = vcard_fold(group + name + params + extra + ":" + value);
  if (p.eol == "\r\n") return s;
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

// Line i again with a new value; its group, name and parameters kept.
void set_value(patch &p, int i, const std::string &value, bool text_value = false) {
  const card_line &l = p.lines[std::size_t(i)];
  std::string name = trim(p.bytes.substr(l.begin + l.group.size(), l.name.size()));  // as the card spells it
  p.repl[std::size_t(i)] = line(p, l.group, name, plain_params(l.params, text_value), value);
}

std::string esc(const std::string &s) { return vcard_escape(s); }
std::string part_text(const std::vector<std::string> &parts, std::size_t i) {
  return i < parts.size() ? trim(vcard_unescape(parts[i])) : "";
}
std::string join_parts(const std::vector<std::string> &parts, char sep) {
  std::string s;
  for (std::size_t i = 0; i < parts.size(); ++i) s += (i ? std::string(1, sep) : "") + parts[i];
  return s;
}


void put_company_names(patch &p, const char *old, const char *rec) {
  std::string names = esc(get_field(rec, FLD_LNAME)) + ";" + esc(get_field(rec, FLD_FNAME));
  int x = nth(p, "X-ROSTRA-NAME");
  if (x >= 0) set_value(p, x, names);
  else p.added.push_back(line(p, "", "X-ROSTRA-NAME", "", names));
  std::string was = company_name(old), now = esc(company_name(rec));
  for (const char *prop : {"FN", "ORG"}) {
    int i = nth(p, prop);
    if (i < 0) continue;
    std::vector<std::string> parts = vcard_split(p.lines[std::size_t(i)].value, ';');
    if (part_text(parts, 0) != was) continue;
    parts[0] = now;
    set_value(p, i, join_parts(parts, ';'));
  }
}

// N's family and given names; FN again where it was made from N's names (or, on a card
// without N, from the record's names) in one of the usual orders.
void put_person_names(patch &p, const char *old, const char *rec) {
  std::string last = get_field(rec, FLD_LNAME), first = get_field(rec, FLD_FNAME);
  int n = nth(p, "N"), fn = nth(p, "FN");
  std::vector<std::string> parts = n >= 0 ? vcard_split(p.lines[std::size_t(n)].value, ';') : std::vector<std::string>();
  std::string fam = n >= 0 ? part_text(parts, 0) : get_field(old, FLD_LNAME);
  std::string giv = n >= 0 ? part_text(parts, 1) : get_field(old, FLD_FNAME);
  std::string add = part_text(parts, 2), pre = part_text(parts, 3), suf = part_text(parts, 4);
  if (fn >= 0) {
    std::string f = trim(vcard_unescape(p.lines[std::size_t(fn)].value));
    std::string made;
    if (f == join_nonempty({giv, fam}, " ")) made = join_nonempty({first, last}, " ");
    else if (f == join_nonempty({fam, giv}, " ")) made = join_nonempty({last, first}, " ");
    else if (f == join_nonempty({pre, giv, add, fam, suf}, " ")) made = join_nonempty({pre, first, add, last, suf}, " ");
    if (!made.empty()) set_value(p, fn, esc(made));
  }
  if (n < 0) return p.added.push_back(line(p, "", "N", "", esc(last) + ";" + esc(first) + ";;;"));
  if (parts.size() < 5) parts.resize(5);
  parts[0] = esc(last), parts[1] = esc(first);
  set_value(p, n, join_parts(parts, ';'));
}

bool blank_phone(const char *rec) {
  return std::memcmp(rec + rec_field[FLD_PHONE].offset, phone_template, std::size_t(rec_field[FLD_PHONE].width)) == 0 ||
         get_field(rec, FLD_PHONE).empty();
}

void put_phone_line(patch &p, const card_read &r, const char *rec) {
  int t = r.tel >= 0 ? nth(p, "TEL", r.tel) : -1;
  std::string v = esc(get_field(rec, FLD_PHONE));
  if (blank_phone(rec)) {
    if (t >= 0) p.repl[std::size_t(t)] = "";
  } else if (t >= 0) {
    set_value(p, t, v, true);
  } else {
    p.added.push_back(line(p, "", "TEL", p.version == "4.0" ? ";VALUE=text" : "", v));
  }
}

// A component's text as the record's field would hold it alone (what it changes noted
// apart, in a log of its own).
std::string stored(int field, const std::string &text) {
  std::vector<field_change> apart;
  change_log log(apart);
  char rec[RECLEN];
  blank_record(rec);
  std::string why;
  return put_field(rec, field, text, why) ? get_field(rec, field) : text;
}

std::size_t words(const std::string &s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) n += s[i] != ' ' && (i == 0 || s[i - 1] == ' ');
  return n;
}

// The record's new line (now) given back to the ADR components it was made of (order: as
// the line joins them), where the line was their join (was): the components still standing
// at its start and end stay byte for byte, the ones between share what lies between them,
// by_words: several changed ones keep their word counts from the end (a city line's region
// and postal code are last); else the first takes it all. False where the line was not
// their join (a value shortened to fit): the caller puts it whole in the first.
bool split_back(std::vector<std::string> &parts, const std::vector<std::size_t> &order, int field,
                const std::string &was, const std::string &now, bool by_words) {
  std::vector<std::string> text;
  std::vector<std::size_t> ne;  // the components that are not empty, as places in order
  for (std::size_t i = 0; i < order.size(); ++i) {
    text.push_back(stored(field, part_text(parts, order[i])));
    if (!text.back().empty()) ne.push_back(i);
  }
  std::vector<std::string> joined;
  for (std::size_t i : ne) joined.push_back(text[i]);
  if (join_nonempty(joined, " ") != was) return false;
  std::size_t k = 0, j = ne.size(), from = 0, to = now.size();
  for (; k < j; ++k) {
    const std::string &t = text[ne[k]];
    if (now.compare(from, t.size(), t) != 0 || (from + t.size() < to && now[from + t.size()] != ' ')) break;
    from = std::min(to, from + t.size() + 1);
  }
  for (; j > k; --j) {
    const std::string &t = text[ne[j - 1]];
    if (to < from + t.size() || now.compare(to - t.size(), t.size(), t) != 0 || (to - t.size() > from && now[to - t.size() - 1] != ' '))
      break;
    to = to - t.size() > from ? to - t.size() - 1 : from;
  }
  std::string mid = trim(now.substr(from, to > from ? to - from : 0));
  if (j - k == 1) return parts[order[ne[k]]] = esc(mid), true;
  if (j == k) {  // the new text between two kept components: into an empty one there, else the one before
    if (mid.empty()) return true;
    std::size_t lo = k ? ne[k - 1] + 1 : 0, hi = j < ne.size() ? ne[j] : order.size();
    if (lo < hi) return parts[order[lo]] = esc(mid), true;
    if (!k) return false;
    return parts[order[ne[k - 1]]] = esc(text[ne[k - 1]] + " " + mid), true;
  }
  std::size_t need = 0;
  for (std::size_t m = k + 1; m < j; ++m) need += words(text[ne[m]]);
  if (!by_words || words(mid) <= need) {  // the first takes them all
    for (std::size_t m = k; m < j; ++m) parts[order[ne[m]]].clear();
    return parts[order[ne[k]]] = esc(mid), true;
  }
  for (std::size_t m = j - 1; m > k; --m) {
    std::size_t cut = mid.size();
    for (std::size_t w = words(text[ne[m]]); w > 0 && cut != std::string::npos; --w) {
      cut = mid.rfind(' ', cut - 1);
      while (cut != std::string::npos && cut > 0 && mid[cut - 1] == ' ') --cut;
    }
    if (cut == std::string::npos) return false;
    parts[order[ne[m]]] = esc(trim(mid.substr(cut)));
    mid = trim(mid.substr(0, cut));
  }
  return parts[order[ne[k]]] = esc(mid), true;
}

// ADR: the street line goes back into street, extended address and post office box, the
// city line into locality, region and postal code (each only where it changed, as
// split_back can tell), the third line into the country.
void put_adr_line(patch &p, const card_read &r, const char *rec, unsigned fields) {
  int a = r.adr >= 0 ? nth(p, "ADR", r.adr) : -1;
  std::string a1 = esc(get_field(rec, FLD_ADDR1)), a2 = esc(get_field(rec, FLD_ADDR2)), a3 = esc(get_field(rec, FLD_ADDR3));
  if (a < 0) {
    if (!a1.empty() || !a2.empty() || !a3.empty()) p.added.push_back(line(p, "", "ADR", "", ";;" + a1 + ";" + a2 + ";;;" + a3));
    return;
  }
  std::vector<std::string> parts = vcard_split(p.lines[std::size_t(a)].value, ';');
  if (parts.size() < 7) parts.resize(7);
  if ((fields & field_bit(FLD_ADDR1)) &&
      !split_back(parts, {2, 1, 0}, FLD_ADDR1, get_field(r.rec, FLD_ADDR1), get_field(rec, FLD_ADDR1), false))
    parts[0].clear(), parts[1].clear(), parts[2] = a1;
  if ((fields & field_bit(FLD_ADDR2)) &&
      !split_back(parts, {3, 4, 5}, FLD_ADDR2, get_field(r.rec, FLD_ADDR2), get_field(rec, FLD_ADDR2), true))
    parts[3] = a2, parts[4].clear(), parts[5].clear();
  if (fields & field_bit(FLD_ADDR3)) parts[6] = a3;
  set_value(p, a, join_parts(parts, ';'));
}

// The category the record took is the first value that fits its field: that one changes.
void put_categ_line(patch &p, const char *rec) {
  std::string now = esc(get_field(rec, FLD_CATEG));
  int first = -1;
  for (std::size_t at = 0; at < p.lines.size(); ++at) {  // one pass over the lines
    if (p.lines[at].depth != 1 || p.lines[at].name != "CATEGORIES") continue;
    int i = int(at);
    if (first < 0) first = i;
    std::vector<std::string> parts = vcard_split(p.lines[std::size_t(i)].value, ',');
    for (std::size_t k = 0; k < parts.size(); ++k) {
      std::string v = trim(vcard_unescape(parts[k])), bytes;
      char32_t missing = 0;
      if (v.empty() || !to_cp437(v, bytes, missing) || bytes.size() > 3) continue;
      if (now.empty()) parts.erase(parts.begin() + long(k));
      else parts[k] = now;
      if (parts.empty()) p.repl[std::size_t(i)] = "";
      else set_value(p, i, join_parts(parts, ','));
      return;
    }
  }
  if (now.empty()) return;
  if (first < 0) return p.added.push_back(line(p, "", "CATEGORIES", "", now));
  set_value(p, first, now + "," + p.lines[std::size_t(first)].value);
}

void put_date_line(patch &p, const char *rec) {
  std::string rev = udate_to_rev(rec + rec_field[FLD_UDATE].offset), ud = esc(get_field(rec, FLD_UDATE));
  int x = nth(p, "X-ROSTRA-UDATE"), r = nth(p, "REV");
  if (!rev.empty()) {
    if (x >= 0) p.repl[std::size_t(x)] = "";
    if (r >= 0) set_value(p, r, rev);
    else p.added.push_back(line(p, "", "REV", "", rev));
  } else if (!ud.empty()) {
    if (x >= 0) set_value(p, x, ud);
    else p.added.push_back(line(p, "", "X-ROSTRA-UDATE", "", ud));
  } else {
    if (x >= 0) p.repl[std::size_t(x)] = "";
    if (r >= 0) p.repl[std::size_t(r)] = "";
  }
}

}  // namespace

std::string patch_card(const std::string &bytes, const card_read &r, const char *rec, unsigned fields) {
  patch p{bytes, card_lines(bytes), "\r\n", "", {}, {}};
  if (bytes.find("\r\n") == std::string::npos) p.eol = "\n";
  int v = nth(p, "VERSION");
  if (v >= 0) p.version = trim(p.lines[std::size_t(v)].value);
  if (fields & name_bits) {
    if (nth(p, "X-ROSTRA-NAME") >= 0 || rec[0] == '*') put_company_names(p, r.rec, rec);
    else put_person_names(p, r.rec, rec);
  }
  if (fields & field_bit(FLD_PHONE)) put_phone_line(p, r, rec);
  if (fields & (field_bit(FLD_ADDR1) | field_bit(FLD_ADDR2) | field_bit(FLD_ADDR3))) put_adr_line(p, r, rec, fields);
  if (fields & field_bit(FLD_CATEG)) put_categ_line(p, rec);
  if (fields & field_bit(FLD_UDATE)) put_date_line(p, rec);
  std::string out;
  out.reserve(bytes.size() + 256);
  for (std::size_t i = 0; i < p.lines.size(); ++i) {
    const card_line &l = p.lines[i];
    if (l.depth == 1 && l.name == "END") {
      for (const auto &a : p.added) out += a;
      p.added.clear();
    }
    auto e = p.repl.find(i);
    if (e != p.repl.end()) out += e->second;
    else out.append(bytes, l.begin, l.end - l.begin);
  }
  return out;
}
