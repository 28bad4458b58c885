// A card's content lines: where the value begins, and how a physical line goes on with the
// one before it (folding, quoted-printable soft breaks, vCard 2.1's raw images and base64).
// One set of rules for every reader of cards: the import's stream, the sync's edits of a
// card in place and the export's look at a card of its own.
#include <cctype>
#include <cstring>

#include "core/core.h"
#include "vcard/vcard.h"

namespace {

// Whether a line begins a property: a name (with its group) and then ";" or ":".
bool begins_property(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '-' || t[i] == '.' || t[i] == '_')) ++i;
  return i > 0 && i < t.size() && (t[i] == ':' || t[i] == ';');
}

// Whether the upper-case word w is in s, in any case.
bool has_word(std::string_view s, std::string_view w) {
  for (std::size_t i = 0; i + w.size() <= s.size(); ++i)
    if (same_upper(s.substr(i, w.size()), w)) return true;
  return false;
}

// The properties whose values are images, sounds or keys: some vCard 2.1 writers put their
// bytes in raw, line ends and NULs among them.
bool binary_name(std::string_view head) {
  std::size_t end = 0;
  while (end < head.size() && head[end] != ';' && head[end] != ':') ++end;
  std::string_view name = head.substr(0, end);
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
  return same_upper(name, "PHOTO") || same_upper(name, "LOGO") || same_upper(name, "SOUND") || same_upper(name, "KEY");
}

bool base64_line(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=') return false;
  return true;
}

// The end of the physical line that begins at at: after its '\n', or the end of the text.
std::size_t next_line_at(std::string_view s, std::size_t at) {
  std::size_t nl = s.find('\n', at);
  return nl == std::string_view::npos ? s.size() : nl + 1;
}

// The text of the physical line [a, b) without its line end.
std::string_view text_of(std::string_view s, std::size_t a, std::size_t b, bool one_cr) {
  if (b > a && s[b - 1] == '\n') --b;
  while (b > a && s[b - 1] == '\r') {
    --b;
    if (one_cr) break;
  }
  return s.substr(a, b - a);
}

}  // namespace

std::size_t vcard_colon(std::string_view text) {
  const char *t = text.data(), *c = static_cast<const char *>(std::memchr(t, ':', text.size()));
  if (!c) return std::string::npos;
  if (!std::memchr(t, '"', std::size_t(c - t))) return std::size_t(c - t);  // no quotes before it
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    else if (text[i] == ':' && !quoted) return i;
  }
  return std::string::npos;
}

vline_rules vline_rules_of(std::string_view head, bool v21) {
  return vline_rules{has_word(head, "QUOTED-PRINTABLE"), binary_name(head), v21 && has_word(head, "BASE64")};
}

goes_on vcard_goes_on(const vline_rules &f, std::string_view now, std::string_view next) {
  if (f.binary && !begins_property(next)) return goes_on::whole;
  if (f.qp && !now.empty() && now.back() == '=') return goes_on::after_soft;
  if (!next.empty() && (next[0] == ' ' || next[0] == '\t')) return goes_on::after_blank;
  if (f.b64 && base64_line(next)) return goes_on::whole;
  return goes_on::no;
}

std::vector<vline> vcard_lines(std::string_view bytes, const vline_opts &o) {
  std::vector<vline> out;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = next_line_at(bytes, at);
    std::string_view first = text_of(bytes, at, end, o.one_cr);
    if (o.skip_blank && first.empty()) {
      at = end;
      continue;
    }
    vline l;
    l.begin = at, l.text.assign(first);
    const std::size_t colon = o.quoted_colon ? vcard_colon(first) : first.find(':');
    // Soft breaks: in a line whose head, before a colon, names quoted-printable.
    const bool qp = o.soft_breaks && colon != std::string::npos && vline_rules_of(first.substr(0, colon), false).qp;
    const vline_rules f{qp};
    for (goes_on how; end < bytes.size(); end = next_line_at(bytes, end)) {
      std::string_view more = text_of(bytes, end, next_line_at(bytes, end), o.one_cr);
      if (o.skip_blank && more.empty()) continue;
      if ((how = vcard_goes_on(f, l.text, more)) == goes_on::no) break;
      if (how == goes_on::after_soft) l.text.pop_back(), l.text.append(more);
      else l.text.append(more.substr(1));
    }
    l.end = at = end;
    l.colon = o.quoted_colon ? vcard_colon(l.text) : l.text.find(':');
    out.push_back(std::move(l));
  }
  return out;
}
