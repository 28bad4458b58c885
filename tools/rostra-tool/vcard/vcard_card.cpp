// A card's properties made into a record: which of several values is kept and how a value
// becomes a field. The rules, for cards of other programs:
//   names       a card of a company (KIND:org, Apple's X-ABShowAs:COMPANY, or FN the same as
//               ORG, whatever N holds; or only ORG) becomes "*" and the name across the two
//               name fields; else from N (family; given); when N is missing or empty, from
//               FN (put_full_name: "family, given" by a comma, else its last word the last
//               name, a suffix kept with it). Further names of N (middle, prefix, suffix)
//               are left out.
//   TEL, ADR    the preferred one (PREF=1, TYPE=pref, 2.1's bare PREF; the lowest PREF wins);
//               else the first voice or cell number (a number without a type is a voice
//               number), else the first. A tel: URI loses its "tel:"; an extension is "x" and
//               its digits. The phone rule of text.cpp applies (the ADR's country tells
//               it whether eleven digits beginning with 1 are North American); a number it
//               cannot store gives way to the next in this order.
//   values      one that cannot be decoded refuses the card only where the record uses it.
//   ADR         street, extended address and post office box (in that order) make the street
//               line, locality, region and postal code the city line, the country the third.
//               Lines of a component are joined with ", ".
//   CATEGORIES  the first category that fits the 3-character field; else the field stays
//               blank and the file's notes say so.
//   REV         the change date; X-ROSTRA-UDATE, when there, exactly.
//   X-ROSTRA-NAME  the two name fields exactly, before anything else.
// The tool's own cards (its PRODID) keep their blanks and the phone as typed; everything
// else is read as from any card, as another program may have changed them since.
#include <algorithm>
#include <array>
#include <string_view>

#include "core/core.h"
#include "layout.h"
#include "vcard/vcard.h"

namespace {

// The properties of that name, in v (kept from card to card, so a card takes no allocation).
const std::vector<const vprop *> &all(const vcard &c, std::string_view name, std::vector<const vprop *> &v) {
  v.clear();
  for (const auto &p : c.props)
    if (std::string_view(p.name) == name) v.push_back(&p);
  return v;
}

// The properties of the card whose record is being made that the record takes, found in
// one pass: the first of each name used once, all of TEL, ADR and CATEGORIES (their room
// kept from card to card).
struct card_props {
  const vprop *exact, *n, *fn, *org, *kind, *show, *udate, *rev;
  std::vector<const vprop *> tels, adrs, categs;
};
thread_local card_props found;  // each reading thread its own

void find_props(const vcard &c) {
  found.exact = found.n = found.fn = found.org = found.kind = found.show = found.udate = found.rev = nullptr;
  found.tels.clear(), found.adrs.clear(), found.categs.clear();
  auto once = [](const vprop *&slot, const vprop &p) {
    if (!slot) slot = &p;
  };
  for (const auto &p : c.props) {
    const std::string &name = p.name;
    switch (name.size()) {  // the names told apart by their length first
      case 1: if (name[0] == 'N') once(found.n, p); break;
      case 2: if (same(name, "FN")) once(found.fn, p); break;
      case 3:
        if (same(name, "TEL")) found.tels.push_back(&p);
        else if (same(name, "ADR")) found.adrs.push_back(&p);
        else if (same(name, "ORG")) once(found.org, p);
        else if (same(name, "REV")) once(found.rev, p);
        break;
      case 4: if (same(name, "KIND")) once(found.kind, p); break;
      case 10:
        if (same(name, "CATEGORIES")) found.categs.push_back(&p);
        else if (same(name, "X-ABSHOWAS")) once(found.show, p);
        break;
      case 13: if (same(name, "X-ROSTRA-NAME")) once(found.exact, p); break;
      case 14: if (same(name, "X-ROSTRA-UDATE")) once(found.udate, p); break;
      default: break;
    }
  }
}

// A type of number that is not for calling.
bool other_type(const std::string &t) {
  switch (t.size()) {
    case 3: return same(t, "FAX") || same(t, "BBS") || same(t, "MSG") || same(t, "CAR");
    case 4: return same(t, "TEXT") || same(t, "ISDN");
    case 5: return same(t, "PAGER") || same(t, "MODEM") || same(t, "VIDEO");
    case 9: return same(t, "TEXTPHONE");
    default: return false;
  }
}

// A number one can call: VOICE or CELL, or no type that says otherwise.
bool voice(const vprop &p) {
  bool other = false;
  for (const auto &t : p.types) {
    if (same(t, "VOICE") || same(t, "CELL")) return true;
    other = other || other_type(t);
  }
  return !other;
}

const vprop *choose(const std::vector<const vprop *> &v, bool voice_first) {
  const vprop *best = nullptr;
  for (const vprop *p : v)
    if (p->pref && (!best || p->pref < best->pref)) best = p;
  if (best) return best;
  if (voice_first)
    for (const vprop *p : v)
      if (voice(*p)) return p;
  return v.empty() ? nullptr : v.front();
}

// Component i of a structured value: its values (comma-separated) and lines joined with
// sep, blanks trimmed; a card of this tool's exactly as it stands.
std::string component(const std::vector<std::string> &parts, std::size_t i, bool own, const char *sep) {
  if (i >= parts.size()) return "";
  if (own) return vcard_unescape(parts[i]);
  bool plain = true;  // one value of one line: itself
  for (char ch : parts[i]) plain = plain && ch != '\\' && ch != ',' && ch != '\n' && ch != '\r';
  if (plain) return trim(parts[i]);
  std::vector<std::string> values;
  for (const auto &v : vcard_split(parts[i], ',')) {
    std::string text = vcard_unescape(v), line;
    std::vector<std::string> lines;
    for (char ch : text + "\n") {
      if (ch == '\n' || ch == '\r') lines.push_back(trim(line)), line.clear();
      else line += ch;
    }
    values.push_back(join_nonempty(lines, ", "));
  }
  return join_nonempty(values, sep);
}

// A value of no escapes, lists or line breaks (most) read in place in one pass: its
// components are its parts between semicolons, the first max of them put in part (the
// others left as they are), trimmed unless own. How many parts it has, at most max; -1
// when the value is not such a one.
int plain_parts(std::string_view v, std::string_view *part, int max, bool own) {
  // The bytes that end a run of a part's text: 1 a semicolon, 2 what makes the value not plain.
  static const std::array<unsigned char, 256> stop = [] {
    std::array<unsigned char, 256> at{};
    at[std::size_t(';')] = 1;
    for (char ch : {'\\', ',', '\n', '\r'}) at[std::size_t(ch)] = 2;
    return at;
  }();
  const char *from = v.data(), *const end = from + v.size();
  int k = 0;
  auto take = [&](const char *a, const char *z) {
    if (!own) {
      while (a != z && (*a == ' ' || *a == '\t')) ++a;
      while (z != a && (z[-1] == ' ' || z[-1] == '\t')) --z;
    }
    part[k] = std::string_view(a, std::size_t(z - a));
  };
  for (const char *q = from; q != end; ++q) {
    const unsigned char at = stop[static_cast<unsigned char>(*q)];
    if (!at) continue;
    if (at == 2) return -1;
    if (k < max) take(from, q);
    ++k, from = q + 1;
  }
  if (k < max) take(from, end);
  return k + 1 < max ? k + 1 : max;
}

// A value's text with blanks trimmed: in place when it has no escapes (most), else
// unescaped into buf.
std::string_view text_of(const std::string &value, std::string &buf) {
  if (value.find('\\') == std::string::npos) return trimmed(value);
  buf = vcard_unescape(value);
  return trimmed(buf);
}

// The text of a structured value's first component (ORG's organization name).
std::string_view first_text(const std::string &value, std::string &buf) {
  if (value.find('\\') == std::string::npos) return trimmed(std::string_view(value).substr(0, value.find(';')));
  buf = vcard_unescape(vcard_split(value, ';')[0]);
  return trimmed(buf);
}

// False with the reason when the record would use a value that could not be decoded.
bool readable(const vprop *p, std::string &reason) {
  if (!p || p->bad.empty()) return true;
  reason = p->bad;
  return false;
}

// This tool's company record: the two fields as they were.
bool put_exact(const vprop *exact, char *rec, std::string &reason) {
  if (!readable(exact, reason)) return false;
  std::vector<std::string> n = vcard_split(exact->value, ';');
  if (n.size() == 1) {  // another program escaped the separator: "*Acme Widg\;ets GmbH"
    std::string v = exact->value;
    std::size_t semi = v.find("\\;");
    if (semi != std::string::npos) n = {v.substr(0, semi), v.substr(semi + 2)};
  }
  return put_field(rec, FLD_LNAME, component(n, 0, true, ""), reason) &&
         put_field(rec, FLD_FNAME, component(n, 1, true, ""), reason);
}

// N's components: an N of no escapes, lists or line breaks (most) is read in place, as this
// tool's cards are; else split, its components trimmed.
struct n_parts {
  std::string_view part[5];
  int plain = -1;              // the components read in place, or -1: split into n
  std::vector<std::string> n;
};

void read_n(const vprop *ns, bool own, n_parts &np) {
  np.plain = ns ? plain_parts(ns->value, np.part, 5, own) : -1;
  if (ns && np.plain < 0) np.n = vcard_split(ns->value, ';');
}

// Component i of N, trimmed unless own; buf holds one that is not read in place.
std::string_view name_part(const n_parts &np, std::size_t i, bool own, std::string &buf) {
  if (np.plain < 0) return buf = component(np.n, i, own, " ");
  return own ? np.part[i] : trimmed(np.part[i]);
}

// Middle names, prefixes and suffixes: counted as left out, for the report.
void count_middle(const n_parts &np, vcard_counts &counts) {
  const std::size_t parts = np.plain >= 0 ? std::size_t(np.plain) : np.n.size();
  std::string buf;
  for (std::size_t i = 2; i < parts && i < 5; ++i)
    if (!name_part(np, i, false, buf).empty()) ++counts.left_out["middle names, prefixes, suffixes of N"];
}

// FN's text, read the first time it is wanted: only to tell a company by it, or for want of
// a name in N.
struct fn_text {
  const vprop *fns;
  bool read = false;
  std::string_view text{};
  std::string buf{};
};

std::string_view fn_of(fn_text &fn) {
  if (!fn.read) fn.text = !fn.fns ? std::string_view() : text_of(fn.fns->value, fn.buf), fn.read = true;
  return fn.text;
}

// The card is a company's: its KIND or X-ABSHOWAS says so, or its FN is its ORG's name.
bool is_company(std::string_view org, fn_text &fn) {
  const vprop *kinds = found.kind, *show = found.show;
  return (kinds && same_upper(trimmed(kinds->value), "ORG")) ||
         (show && same_upper(trimmed(show->value), "COMPANY")) || (!org.empty() && fn_of(fn) == org);
}

bool put_names(const vcard &c, char *rec, vcard_counts &counts, std::string &reason) {
  if (found.exact) return put_exact(found.exact, rec, reason);
  const vprop *ns = found.n, *orgs = found.org;
  n_parts np;
  read_n(ns, c.own, np);
  std::string family_buf, given_buf;  // a component that is not read in place
  const std::string_view family = name_part(np, 0, c.own, family_buf), given = name_part(np, 1, c.own, given_buf);
  std::string org_buf;
  const std::string_view org = !orgs ? std::string_view() : first_text(orgs->value, org_buf);
  fn_text fn{found.fn};
  if (!org.empty() && is_company(org, fn)) return readable(orgs, reason) && put_company(rec, org, reason);
  count_middle(np, counts);
  if (!trimmed(family).empty() || !trimmed(given).empty()) {
    if (!org.empty() && !c.own) ++counts.left_out["ORG"];
    return readable(ns, reason) && put_field(rec, FLD_LNAME, family, reason) &&
           put_field(rec, FLD_FNAME, given, reason);
  }
  if (!org.empty() && fn_of(fn).empty()) return readable(orgs, reason) && put_company(rec, org, reason);
  if (!org.empty()) ++counts.left_out["ORG"];
  if (!fn_of(fn).empty()) return readable(fn.fns, reason) && put_full_name(rec, fn_of(fn), reason);
  reason = "no name: N, FN and ORG are missing or empty";
  return false;
}

// A TEL's number: a tel: URI without its "tel:", its extension as " x" and the digits.
bool tel_uri(std::string_view v) {
  return v.size() >= 4 && (v[0] | 0x20) == 't' && (v[1] | 0x20) == 'e' && (v[2] | 0x20) == 'l' && v[3] == ':';
}

void tel_number(const vcard &c, const vprop &tel, std::string &number) {
  if (!tel.uri && !tel_uri(tel.value) && tel.value.find('\\') == std::string::npos) {  // most: as it is
    number.assign(c.own ? std::string_view(tel.value) : trimmed(tel.value));
    return;
  }
  std::string v = vcard_unescape(tel.value);
  if (tel.uri || tel_uri(v)) {
    if (tel_uri(v)) v.erase(0, 4);
    std::vector<std::string> params = vcard_split(v, ';');
    v = params[0];
    for (std::size_t i = 1; i < params.size(); ++i)
      if (upper(params[i].substr(0, 4)) == "EXT=") v += " x" + params[i].substr(4);
  }
  number = c.own ? v : trim(v);
}

// Whether the address the record takes is in a North American country (its ADR's country).
bool na_address() {
  const vprop *adr = choose(found.adrs, false);
  if (!adr || !adr->bad.empty()) return false;
  std::string_view part[7];
  if (plain_parts(adr->value, part, 7, false) >= 0) return !part[6].empty() && nanp_country(std::string(part[6]));
  std::vector<std::string> p = vcard_split(adr->value, ';');
  return nanp_country(component(p, 6, false, ", "));
}

bool put_tel(const vcard &c, char *rec, vcard_counts &counts, std::string &reason) {
  const std::vector<const vprop *> &tels = found.tels;
  if (tels.size() > 1) counts.left_out["other TEL"] += long(tels.size()) - 1;
  // The numbers in the order of choice, the order in which choose() would take them one by
  // one: the preferred ones by their PREF (equal ones as they stand), then the voice numbers,
  // then the rest, each as they stand. Made in one pass and one sort of the preferred.
  const std::size_t n = tels.size();
  static thread_local std::vector<const vprop *> order;  // kept from card to card with its room
  order.clear();
  for (const vprop *t : tels)
    if (t->pref) order.push_back(t);
  std::stable_sort(order.begin(), order.end(), [](const vprop *a, const vprop *b) { return a->pref < b->pref; });
  for (const vprop *t : tels)
    if (!t->pref && voice(*t)) order.push_back(t);
  for (const vprop *t : tels)
    if (!t->pref && !voice(*t)) order.push_back(t);
  static thread_local std::vector<std::string> numbers;  // kept from card to card with their room
  numbers.resize(n);
  std::size_t count = 0;
  for (const vprop *tel : order) {
    if (!tel->bad.empty() && strict_values && count == 0) return reason = tel->bad, false;
    if (tel->bad.empty()) tel_number(c, *tel, numbers[count++]);
  }
  numbers.resize(count);
  if (numbers.empty()) return true;
  if (c.own && numbers[0].find_first_not_of(' ') == std::string::npos)
    return put_field(rec, FLD_PHONE, numbers[0], reason);  // a blank phone, as written
  bool na = false;
  for (const auto &number : numbers)
    if (leading_one(number)) {
      na = na_address();
      break;
    }
  return put_phones(rec, numbers, c.own, reason, na);
}

// An ADR read in place (its parts as plain_parts gives them): the same fields as the
// general way below gives.
bool put_plain_adr(const std::string_view *part, char *rec, std::string &reason) {
  static thread_local std::string line;  // kept from card to card with its room
  auto join = [&](std::size_t a, std::size_t b, std::size_t z) -> std::string_view {
    line.clear();
    for (std::size_t i : {a, b, z})
      if (!part[i].empty()) line.append(line.empty() ? "" : " ").append(part[i]);
    return line;
  };
  return put_field(rec, FLD_ADDR1, join(2, 1, 0), reason) && put_field(rec, FLD_ADDR2, join(3, 4, 5), reason) &&
         put_field(rec, FLD_ADDR3, part[6], reason);
}

bool put_adr(const vcard &c, char *rec, vcard_counts &counts, std::string &reason) {
  const std::vector<const vprop *> &adrs = found.adrs;
  if (adrs.size() > 1) counts.left_out["other ADR"] += long(adrs.size()) - 1;
  const vprop *adr = choose(adrs, false);
  if (!adr) return true;
  if (!readable(adr, reason)) return false;
  std::string_view plain[7];
  if (plain_parts(adr->value, plain, 7, c.own) >= 0) return put_plain_adr(plain, rec, reason);
  std::vector<std::string> p = vcard_split(adr->value, ';');
  auto part = [&](std::size_t i) { return component(p, i, c.own, ", "); };
  return put_field(rec, FLD_ADDR1, join_nonempty({part(2), part(1), part(0)}, " "), reason) &&
         put_field(rec, FLD_ADDR2, join_nonempty({part(3), part(4), part(5)}, " "), reason) &&
         put_field(rec, FLD_ADDR3, part(6), reason);
}

bool put_categ(const vcard &c, char *rec, vcard_counts &counts, std::string &reason) {
  std::string first;
  for (const vprop *p : found.categs)
    if (p->bad.empty())
      for (const auto &part : vcard_split(p->value, ',')) {
        std::string v = vcard_unescape(part), bytes;
        if (!c.own) v = trim(v);
        char32_t missing = 0;
        if (v.empty()) continue;
        if (first.empty()) first = v;
        if (to_cp437(v, bytes, missing) && bytes.size() <= 3) return put_field(rec, FLD_CATEG, v, reason);
      }
  if (!first.empty()) {
    if (!counts.categ_blank++) counts.categ_example = first;
  }
  return true;
}

// "20240315", "2024-03-15", either with a time after it: the change date MM/DD/YY.
bool rev_to_udate(const std::string &value, std::string &udate) {
  std::string d;
  for (char c : trim(value)) {
    if (c == 'T' || c == 't') break;
    if (c >= '0' && c <= '9') d += c;
    else if (c != '-') return false;
  }
  if (d.size() != 8) return false;
  int mm = std::stoi(d.substr(4, 2)), dd = std::stoi(d.substr(6, 2));
  if (mm < 1 || mm > 12 || dd < 1 || dd > 31) return false;
  udate = d.substr(4, 2) + "/" + d.substr(6, 2) + "/" + d.substr(2, 2);
  return true;
}

bool put_date(char *rec, std::string &reason) {
  const vprop *exact = found.udate, *revs = found.rev;
  if (exact && exact->bad.empty()) return put_field(rec, FLD_UDATE, vcard_unescape(exact->value), reason);
  std::string udate;
  if (revs && revs->bad.empty() && rev_to_udate(revs->value, udate)) return put_field(rec, FLD_UDATE, udate, reason);
  return true;
}

}  // namespace

bool card_record(const vcard &c, char *rec, vcard_counts &counts, std::string &reason,
                 std::vector<field_change> &changes) {
  blank_record(rec);
  change_log log(changes);
  find_props(c);
  const long blank = counts.categ_blank;
  std::string example;  // the example changes only with the first blank category
  if (!blank) example = counts.categ_example;
  if (put_names(c, rec, counts, reason) && put_tel(c, rec, counts, reason) && put_adr(c, rec, counts, reason) &&
      put_categ(c, rec, counts, reason) && put_date(rec, reason) && check_name(rec, reason))
    return true;
  counts.categ_blank = blank;
  if (!blank) counts.categ_example = std::move(example);
  return false;
}

const vprop *card_choice(const vcard &c, const char *name) {
  std::vector<const vprop *> v;
  return choose(all(c, name, v), std::string(name) == "TEL");
}
