// vCard in (2.1, 3.0 and 4.0): a file's lines into cards, each card's properties with their
// parameters and decoded values. Unfolds continuation lines (a blank or a tab; vCard 2.1's
// quoted-printable soft breaks and base64 lines), reads grouped properties (item1.TEL),
// cards nested in an AGENT (2.1's on the lines after it, AGENT:BEGIN:VCARD and its lines in
// any version, 3.0's escaped in its value), and any number of cards. The properties a record has no
// field for are counted, never decoded: they cannot hold a card back. Which value becomes
// which field is vcard_card.cpp's business.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/core.h"
#include "layout.h"
#include "vcard/vcard.h"

namespace {

// The file's lines with one line of lookahead, which unfolding needs.
struct lines {
  in_file &in;
  bool have = false;
  in_line next;
};

bool peek(lines &r) {
  if (!r.have) r.have = in_next(r.in, r.next);
  return r.have;
}

// One content line after unfolding: in the file's buffer, or in own when it was unfolded; its
// physical lines are the stream's bytes [at, end).
struct logical {
  std::string_view text;
  std::string own;
  std::uint64_t at = 0, end = 0;
  long line = 0;
  bool binary = false;  // an image, sound or key: never decoded
  bool nul = false;     // a NUL byte in the text
  bool soft = false;    // it ends in a soft line break: a next line would go on with it
  std::size_t colon = 0;  // where the value begins (vcard_colon), npos when nowhere
};

// The next content line. vCard 2.1 keeps the blank that begins a continuation (it folds
// before a word), 3.0 and 4.0 drop it. An image, sound or key runs on to the next line
// that begins a property, whatever its bytes. keep: where the bytes the caller still needs
// begin (the card being read), in_no_keep for none; the line's own stay until the next call.
bool next_logical(lines &r, bool v21, logical &l, std::uint64_t keep) {
  r.in.keep = keep;
  if (!peek(r)) return false;
  l.text = r.next.text, l.at = r.next.at, l.end = r.next.at + r.next.raw.size(), l.line = r.next.number;
  l.nul = r.next.nul, l.soft = false;
  if (keep == in_no_keep) r.in.keep = l.at;
  l.binary = false;
  r.have = false;
  l.colon = std::string::npos;
  if (l.text.empty()) return true;  // a blank line continues nothing
  // Unfolding only adds after the first line (a soft break's "=" is its last character), so
  // a colon found in it is the colon of the whole.
  l.colon = vcard_colon(l.text);
  const vline_rules fold = vline_rules_of(l.text.substr(0, l.colon), v21);
  l.binary = fold.binary;
  const std::size_t len = l.text.size();  // the text begins where the line's bytes do
  bool folded = false;                    // the text is in own
  while (peek(r)) {
    if (!folded) l.text = in_view(r.in, l.at, len);  // reading the next line may have moved it
    const std::string_view t = r.next.text, now = folded ? std::string_view(l.own) : l.text;
    const goes_on how = vcard_goes_on(fold, now, t);
    if (how == goes_on::no) break;
    if (!folded) l.own.assign(l.text), folded = true;
    if (how == goes_on::after_soft) l.own.pop_back();
    l.own.append(how == goes_on::after_blank && !v21 ? t.substr(1) : t);
    l.nul = l.nul || r.next.nul;
    l.end = r.next.at + r.next.raw.size();
    r.have = false;
    if (l.end - l.at > max_unit) {
      r.in.error = r.in.name + " line " + std::to_string(l.line) + ": a property over " +
                   std::to_string(max_unit >> 20) + " MiB; not an address file";
      return false;
    }
  }
  l.text = folded ? std::string_view(l.own) : in_view(r.in, l.at, len);
  l.soft = fold.qp && !l.text.empty() && l.text.back() == '=';
  if (l.colon == std::string::npos) l.colon = vcard_colon(l.text);
  return true;
}

// The parts of s between the seps outside double quotes, each given to f in turn; read in
// place, as every property line has a few.
template <class F>
void each_unquoted(std::string_view s, char sep, F f) {
  if (s.find('"') == std::string_view::npos) {  // most: no quotes, so every sep divides
    for (std::size_t semi; (semi = s.find(sep)) != std::string_view::npos; s.remove_prefix(semi + 1)) f(s.substr(0, semi));
    return f(s);
  }
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    else if (s[i] == sep && !quoted) f(s.substr(start, i - start)), start = i + 1;
  }
  f(s.substr(start));
}

std::string_view unquote(std::string_view s) {
  s = trimmed(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// Whether a line's value is VCARD, blanks around it and case aside: read in place, as each
// card has two such lines.
bool vcard_value(const logical &l, std::size_t colon) {
  return same_upper(trimmed(l.text.substr(colon + 1)), "VCARD");
}

// s in upper case into u, in place of what u held.
void upper_into(std::string &u, std::string_view s) {
  u.assign(s);
  for (char &c : u)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
}

// A parameter's type value into the property's types, in upper case.
void add_type(vprop &p, std::string_view t) {
  p.types.emplace_back();
  upper_into(p.types.back(), t);
}

// A content line's name and parameters. False when the line has no colon.
struct head {
  std::string name, encoding, charset;
  std::size_t colon = 0;  // where the value begins, after it
};
bool stored(const std::string &name);

// The parameters are read only for the properties a record can hold: no other one's are used.
bool parse_head(const logical &l, head &h, vprop &p) {
  std::size_t colon = l.colon;
  if (colon == std::string::npos) return false;
  bool first = true, params = false;
  each_unquoted(std::string_view(l.text).substr(0, colon), ';', [&](std::string_view part) {
    if (first) {
      first = false;
      std::string_view name = trimmed(part);
      std::size_t dot = name.rfind('.');
      if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
      upper_into(p.name, name);
      h.name = p.name;
      params = stored(h.name);
      return;
    }
    if (!params) return;
    std::size_t eq = part.find('=');
    const std::string_view key = trimmed(part.substr(0, eq));  // compared in any case
    std::string_view val = eq == std::string_view::npos ? std::string_view() : unquote(part.substr(eq + 1));
    if (eq == std::string_view::npos) {  // vCard 2.1: a bare type or encoding
      if (same_upper(key, "QUOTED-PRINTABLE") || same_upper(key, "BASE64") || same_upper(key, "8BIT") || same_upper(key, "7BIT"))
        upper_into(h.encoding, key);
      else if (same_upper(key, "PREF")) p.pref = p.pref ? p.pref : 1;
      else if (!key.empty()) add_type(p, key);
    } else if (same_upper(key, "TYPE")) {
      each_unquoted(val, ',', [&](std::string_view t) {
        t = unquote(t);
        if (same_upper(t, "PREF")) p.pref = p.pref ? p.pref : 1;
        else if (!t.empty()) add_type(p, t);
      });
    } else if (same_upper(key, "PREF")) {
      int n = std::atoi(std::string(val).c_str());
      if (n >= 1 && n <= 100) p.pref = n;
    } else if (same_upper(key, "ENCODING")) {
      upper_into(h.encoding, val);
    } else if (same_upper(key, "CHARSET")) {
      h.charset = std::string(val);
    } else if (same_upper(key, "VALUE")) {
      p.uri = same_upper(val, "URI");
    }
  });
  h.colon = colon;
  p.line = l.line;
  return true;
}

// A stored property's value into UTF-8: its transfer encoding undone, its charset (or the
// file's encoding) decoded. False with the reason.
bool decode(const head &h, encoding file_enc, vprop &p, std::string &reason) {
  std::string bytes;
  const bool plain = h.encoding.empty() || same(h.encoding, "8BIT") || same(h.encoding, "7BIT");
  if (plain) {
  } else if (same(h.encoding, "QUOTED-PRINTABLE")) bytes = quoted_printable(p.value);
  else if ((same(h.encoding, "B") || same(h.encoding, "BASE64")) && base64(p.value, bytes)) {
  } else {
    reason = h.name + ": ENCODING=" + shown(h.encoding) + " is not read";
    return false;
  }
  encoding e = file_enc;
  if (!h.charset.empty() && !encoding_named(h.charset, e)) {
    reason = h.name + ": CHARSET=" + shown(h.charset) + " is not read (UTF-8 and the code pages of --encoding are)";
    return false;
  }
  if (const std::string why = encoding_unready(e); !why.empty()) return reason = h.name + ": " + why, false;
  if (plain && utf8_as_it_is(p.value, e)) return true;  // most values: nothing to convert
  if (plain) bytes = p.value;
  std::size_t bad = 0;
  if (!to_utf8(bytes, e, p.value, &bad)) {
    reason = h.name + ": byte " + shown(bytes.substr(bad, 1)) + " is not ";
    if (h.charset.empty()) reason += not_text_in(e, bytes);
    else reason += std::string(e == encoding::utf8 ? "UTF-8" : encoding_name(e)) + " text, though the card says CHARSET=" + shown(h.charset);
    p.value = bytes;
    return false;
  }
  return true;
}

bool stored(const std::string &name) {
  switch (name.size()) {  // by length first: most lines' names are none of these
  case 1: return name[0] == 'N';
  case 2: return same(name, "FN");
  case 3: return same(name, "ORG") || same(name, "TEL") || same(name, "ADR") || same(name, "REV");
  case 4: return same(name, "KIND");
  case 10: return same(name, "CATEGORIES") || same(name, "X-ABSHOWAS");
  case 13: return same(name, "X-ROSTRA-NAME");
  case 14: return same(name, "X-ROSTRA-UDATE");
  default: return false;
  }
}

void count_left_out(vcard_counts &counts, const std::string &name) {
  if (counts.left_out.size() < left_out_names || counts.left_out.count(name)) ++counts.left_out[name];
  else ++counts.left_out["(other names)"];
}

// A property of the open card. Only the values a record can hold are taken out of the line;
// every value goes into the card's hash (c.source) but those that tell only which copy of
// the card this is (its version, maker, UID, change date).
void take(vcard &c, const logical &l, const head &h, vprop &p, encoding file_enc, vcard_counts &counts,
          std::vector<vprop> &pool) {
  if (!same(h.name, "VERSION") && !same(h.name, "PRODID") && !same(h.name, "UID") && !same(h.name, "REV") &&
      !same(h.name, "X-ROSTRA-UDATE"))
    c.source = source_mix(source_mix(c.source, h.name), l.text.substr(h.colon + 1));
  const bool keeps = stored(h.name);
  bool wanted = same(h.name, "VERSION") || same(h.name, "PRODID") || keeps;
  if (wanted) p.value.assign(l.text, h.colon + 1, std::string::npos);
  if (same(h.name, "VERSION")) {
    c.version = trim(p.value);
    if (!same(c.version, "2.1") && !same(c.version, "3.0") && !same(c.version, "4.0") && c.refusal.empty())
      c.refusal = "vCard version " + quoted(c.version) + " is not read (2.1, 3.0 and 4.0 are)";
  } else if (same(h.name, "PRODID")) {
    c.own = p.value.compare(0, 11, "-//ROSTRA//") == 0;
  } else if (same(h.name, "UID")) {
  } else if (!keeps) {
    count_left_out(counts, h.name);
  } else {
    // A value that cannot be decoded holds the card back only if the record uses it.
    if (!decode(h, file_enc, p, p.bad) && p.bad.empty()) p.bad = h.name + ": not read";
    c.props.push_back(std::move(p));
    if (!pool.empty()) p = std::move(pool.back()), pool.pop_back();  // its buffers, for the next line
  }
}

// The card's lines up to the stream offset end, as they were.
std::string card_raw(const in_file &in, const vcard &c, std::uint64_t end) {
  return c.raw + std::string(in_view(in, c.seg, std::size_t(end - c.seg)));
}

// where: the reader's buffer for the card's place, kept from card to card.
void end_card(in_file &in, vcard &c, std::uint64_t end, sink &s, vcard_counts &counts, std::string &where) {
  where.assign(in.name).append(" line ").append(std::to_string(c.begin));
  char rec[RECLEN];
  std::string reason = c.refusal;
  if (s.card) s.card(c);
  record_source = c.source;
  std::vector<field_change> changes;
  if (reason.empty() && card_record(c, rec, counts, reason, changes) && (reason = s.check(rec)).empty()) {
    if (s.kept_raw && c.raw.empty()) s.kept_raw(in_view(in, c.seg, std::size_t(end - c.seg)));
    else if (s.kept_raw) s.kept_raw(card_raw(in, c, end));
    s.keep(rec, changes, where);
  } else {
    s.refuse(card_raw(in, c, end), where, reason);
  }
}

// Lines outside any card, refused as one run: named by its first line, written once.
struct stray {
  std::string raw, reason;
  long line = 0, count = 0;
};

void stray_line(const in_file &in, stray &st, const logical &l, const std::string &reason) {
  if (!st.count++) st.line = l.line, st.reason = reason;
  st.raw += in_view(in, l.at, std::size_t(l.end - l.at));
}

void stray_end(in_file &in, stray &st, sink &s) {
  if (!st.count) return;
  std::string more = st.count > 1 ? "; with the " + std::to_string(st.count - 1) + " line(s) after it, outside any card" : "";
  s.refuse(st.raw, in.name + " line " + std::to_string(st.line), st.reason + more);
  st = stray();
}

}  // namespace

// vCard 3.0's AGENT with a card as its value (its line ends escaped): that card read as a
// card of its own, named by the line it is on. False when the value is no card.
static bool agent_card(in_file &in, const logical &l, const head &h, const read_opts &o, sink &s) {
  static thread_local int depth = 0;  // cards in cards in cards: a few, as any real card has
  std::string text = vcard_unescape(std::string(l.text.substr(h.colon + 1)));
  if (upper(text.substr(0, 11)) != "BEGIN:VCARD" || depth >= 4) return false;
  auto inner = std::make_unique<in_file>();
  in_open_bytes(*inner, text, in.name + " line " + std::to_string(l.line) + " (AGENT)");
  sink nested = s;
  nested.note = [](const std::string &) {};  // its properties are counted in its own file's way: not at all
  ++depth;
  bool ok = vcard_read(*inner, o, nested);
  --depth;
  if (!ok) s.refuse(text, inner->name, inner->error);
  return true;
}

bool vcard_read(in_file &in, const read_opts &o, sink &s) {
  vcard_counts counts;
  bool open = false;
  if (!vcard_read_part(in, o, s, counts, open)) return false;
  vcard_file_notes(in, counts, s);
  return true;
}

namespace {

constexpr std::size_t deepest = 8;  // cards inside cards (vCard 2.1's AGENT) read as cards

// A part of a file being read as cards: its lines, the cards open (the one being read last,
// the ones it is inside before it), and the cards read and properties taken, kept for the
// next ones with their buffers: a card's lines are read without asking for memory once a
// few cards are in.
struct part_read {
  in_file &in;
  const read_opts &o;
  sink &s;
  vcard_counts &counts;
  lines r;
  std::vector<vcard> open{}, spare{};
  std::vector<vprop> pool{};
  stray st{};
  logical l{};
  head h{};
  vprop p{};
  std::string place{};  // a card's place in the file, for end_card
};

enum class line_is { fail, skipped, read };

// The logical line just read: too large a card, blank, binary data or without a colon (each
// told or refused as its place asks), or read (its head in pr.h).
line_is judge_line(part_read &pr) {
  in_file &in = pr.in;
  const logical &l = pr.l;
  std::vector<vcard> &open = pr.open;
  if (!open.empty() && open.back().raw.size() + (l.end - open.back().seg) > max_unit) {
    in.error = in.name + " line " + std::to_string(open.back().begin) + ": a card over " +
               std::to_string(max_unit >> 20) + " MiB; not an address file";
    return line_is::fail;
  }
  if (trimmed(l.text).empty()) return line_is::skipped;
  auto where = [&] { return in.name + " line " + std::to_string(l.line); };
  if (!l.binary && l.nul) {
    if (open.empty()) {
      in.error = where() + ": binary data (a NUL byte); not a text file";
      return line_is::fail;
    }
    if (open.back().refusal.empty()) open.back().refusal = "line " + std::to_string(l.line) + ": binary data (a NUL byte)";
    return line_is::skipped;
  }
  pr.h.encoding.clear(), pr.h.charset.clear();
  pr.p.types.clear(), pr.p.pref = 0, pr.p.uri = false, pr.p.value.clear(), pr.p.bad.clear();
  if (parse_head(l, pr.h, pr.p)) return line_is::read;
  if (open.empty()) stray_line(in, pr.st, l, "not a vCard line (no colon), outside a card");
  else pr.s.note(where() + ": not a vCard line (no colon); skipped");
  return line_is::skipped;
}

// BEGIN:VCARD: a card opened (a spare one's buffers reused), or counted as nested too deep.
// agent: the line is AGENT:BEGIN:VCARD, the card inside on the lines after it; the card's
// own lines begin "BEGIN:VCARD", as a card on its own would be kept.
void begin_card(part_read &pr, bool agent = false) {
  std::vector<vcard> &open = pr.open;
  const logical &l = pr.l;
  if (!open.empty() && (open.size() >= deepest || open.back().depth > 0)) {
    ++open.back().depth;
    if (open.back().refusal.empty()) open.back().refusal = "cards nested deeper than " + std::to_string(deepest);
    return;
  }
  stray_end(pr.in, pr.st, pr.s);
  if (!open.empty()) open.back().raw += in_view(pr.in, open.back().seg, std::size_t(l.at - open.back().seg));
  vcard c;
  if (!pr.spare.empty()) c = std::move(pr.spare.back()), pr.spare.pop_back();
  c.open = true, c.begin = l.line, c.depth = 0, c.seg = l.at, c.own = false;
  c.raw.clear(), c.version.clear(), c.refusal.clear(), c.props.clear(), c.source = 0;
  c.props.reserve(16);
  if (!open.empty()) c.version = open.back().version;  // an AGENT card may name none
  if (agent) {
    std::string_view line = in_view(pr.in, l.at, std::size_t(l.end - l.at));
    std::size_t ends = line.size();
    while (ends > 0 && (line[ends - 1] == '\r' || line[ends - 1] == '\n')) --ends;
    c.raw.assign("BEGIN:VCARD").append(line.substr(ends)), c.seg = l.end;
  }
  open.push_back(std::move(c));
}

// END:VCARD: the card handed on and kept as a spare, the one it was in going on after it.
void close_card(part_read &pr) {
  std::vector<vcard> &open = pr.open;
  if (open.back().depth > 0) return void(--open.back().depth);
  end_card(pr.in, open.back(), pr.l.end, pr.s, pr.counts, pr.place);
  for (auto &q : open.back().props) pr.pool.push_back(std::move(q));
  open.back().props.clear();
  pr.spare.push_back(std::move(open.back()));
  open.pop_back();
  if (!open.empty()) open.back().seg = pr.l.end;
}

// END:VCARD, whatever follows it on its line ("END:VCARD." as a phone's backup wrote): the
// card ends there, and a note names what followed.
bool card_end(part_read &pr) {
  const std::string_view v = trimmed(pr.l.text.substr(pr.h.colon + 1));
  if (v.size() < 5 || !same_upper(v.substr(0, 5), "VCARD")) return false;
  if (v.size() > 5 && pr.open.back().depth == 0)
    pr.s.note(pr.in.name + " line " + std::to_string(pr.l.line) + ": characters after END:VCARD (" +
              quoted(std::string(v.substr(5))) + "); the card ends there");
  return true;
}

// AGENT:BEGIN:VCARD, the card inside written on the lines after it (in any version).
bool agent_begins(const part_read &pr) {
  return same_upper(trimmed(pr.l.text.substr(pr.h.colon + 1)), "BEGIN:VCARD");
}

void read_line(part_read &pr) {
  const head &h = pr.h;
  if (same(h.name, "BEGIN") && vcard_value(pr.l, h.colon)) begin_card(pr);
  else if (pr.open.empty()) stray_line(pr.in, pr.st, pr.l, shown(h.name) + " outside a card (no BEGIN:VCARD before it)");
  else if (same(h.name, "END") && card_end(pr)) close_card(pr);
  else if (same(h.name, "AGENT") && agent_begins(pr)) begin_card(pr, true);
  else if (pr.open.back().depth > 0) return;
  else if (same(h.name, "AGENT") && agent_card(pr.in, pr.l, h, pr.o, pr.s)) return;
  else take(pr.open.back(), pr.l, h, pr.p, pr.o.enc, pr.counts, pr.pool);
}

}  // namespace

bool vcard_read_part(in_file &in, const read_opts &o, sink &s, vcard_counts &counts, bool &open_at_end) {
  part_read pr{in, o, s, counts, lines{in, false, in_line()}};
  std::vector<vcard> &open = pr.open;
  open.reserve(deepest);
  in.nul_ok = true;  // a NUL is the business of the card or the image it is in
  while (next_logical(pr.r, !open.empty() && same(open.back().version, "2.1"), pr.l,
                      open.empty() ? in_no_keep : open.back().seg)) {
    const line_is got = judge_line(pr);
    if (got == line_is::fail) return false;
    if (got == line_is::read) read_line(pr);
  }
  if (!in.error.empty()) return false;
  stray_end(in, pr.st, s);
  for (auto c = open.rbegin(); c != open.rend(); ++c)
    s.refuse(c == open.rbegin() ? card_raw(in, *c, pr.l.end) : c->raw, in.name + " line " + std::to_string(c->begin), "the card begun here has no END:VCARD (file cut short?)");
  open_at_end = !open.empty() || pr.l.soft;
  return true;
}
