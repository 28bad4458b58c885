// A card file as the sync reads it: its content lines with their byte ranges (what the
// patch edits), how many cards it holds and its UID, and its record by the import's own
// reader. A fresh UID for a new card.
#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/core.h"
#include "sync/sync_p.h"
#include "vcard/vcard.h"

// Three independent readings of one card's bytes, plus a UID generator; nothing is shared between
// calls. Line splitting keeps each line's offsets and nesting depth, and the scan falls back on it
// when its quick pass over the raw bytes can't settle the count and UID. The full reading goes
// through the import's callbacks and keeps only the first outcome. Matching uses the scanned UID
// to find a card whose file name no longer fits its link, and asks for the full reading only when
// it needs the record.
std::vector<card_line> card_lines(const std::string &bytes) {
  std::vector<card_line> out;
  int depth = 0;
  for (const vline &read : vcard_lines(bytes, vline_opts{})) {
    card_line l;
    l.begin = read.begin, l.end = read.end;
    const std::string &text = read.text;
    const std::size_t colon = read.colon;
    if (colon != std::string::npos) {
      std::size_t semi = text.find(';');
      // A semicolon inside the value must not end the name: "item1.TEL;TYPE=home:555" gives group
      // "item1.", name TEL, params ";TYPE=home", value "555".
      std::size_t name_end = semi < colon ? semi : colon;
      std::string name = trim(text.substr(0, name_end));
      std::size_t dot = name.rfind('.');
      if (dot != std::string::npos) l.group = name.substr(0, dot + 1), name.erase(0, dot + 1);
      l.name = upper(name);
      l.params = text.substr(name_end, colon - name_end);
      l.value = text.substr(colon + 1);
    }
    std::string v = upper(trim(l.value));
    if (l.name == "BEGIN" && v == "VCARD") ++depth;
    // Stored after a BEGIN raises it and before an END lowers it, so both lines carry the depth of
    // the card they bound.
    l.depth = depth;
    if (l.name == "END" && v == "VCARD" && depth > 0) --depth;
    out.push_back(std::move(l));
  }
  return out;
}

namespace {

// Case ignored: the line at begins with word.
bool line_starts(const std::string &s, std::size_t at, const char *word) {
  for (std::size_t i = 0; word[i]; ++i)
    if (at + i >= s.size() || (s[at + i] & ~0x20) != (word[i] & ~0x20)) return false;
  return true;
}

// The plain card most files are: one BEGIN, one unfolded UID line without a group or
// parameters. Anything else is read line by line.
bool quick_scan(const std::string &bytes, card_scan &s) {
  int begins = 0;
  std::size_t uid_at = std::string::npos;
  for (std::size_t at = 0; at < bytes.size();) {
    if (line_starts(bytes, at, "BEGIN:")) ++begins;
    else if (line_starts(bytes, at, "UID:")) uid_at = uid_at == std::string::npos ? at : bytes.size();
    std::size_t nl = bytes.find('\n', at);
    if (nl == std::string::npos) break;
    at = nl + 1;
    // This holds for every line after the UID line, so a later folded property also sends the file
    // to the line-by-line reading.
    if (uid_at != std::string::npos && uid_at < bytes.size() && uid_at < at && at < bytes.size() &&
        (bytes[at] == ' ' || bytes[at] == '\t'))
      return false;  // a folded UID
  }
  // A missing UID leaves npos and a second one sets the size, so both fail here.
  if (begins != 1 || uid_at >= bytes.size()) return false;
  std::size_t end = bytes.find('\n', uid_at);
  s.cards = 1;
  s.uid = trim(bytes.substr(uid_at + 4, (end == std::string::npos ? bytes.size() : end) - uid_at - 4));
  if (!s.uid.empty() && s.uid.back() == '\r') s.uid.pop_back();
  return true;
}

}  // namespace

card_scan scan_card(const std::string &bytes) {
  card_scan s;
  if (quick_scan(bytes, s)) return s;
  for (const auto &l : card_lines(bytes)) {
    if (l.name == "BEGIN" && l.depth == 1 && upper(trim(l.value)) == "VCARD") ++s.cards;
    // Only the first card's own UID counts, not a nested card's; the first non-empty one wins.
    if (l.name == "UID" && l.depth == 1 && s.cards == 1 && s.uid.empty()) s.uid = trim(l.value);
  }
  return s;
}

card_read read_card(const std::string &bytes, const std::string &name) {
  card_read r;
  blank_record(r.rec);
  auto in = std::make_unique<in_file>();
  in_open_bytes(*in, bytes, shown(name));
  in->path = name;
  bool got = false;
  sink s;
  s.card = [&](const vcard &c) {
    auto ordinal = [&](const char *prop) {
      const vprop *chosen = card_choice(c, prop);
      int n = 0;
      for (const auto &p : c.props) {
        // Compared by address, so equal properties stay distinct: with TEL, ADR, TEL and the last
        // chosen, the result is 1.
        if (&p == chosen) return n;
        if (p.name == prop) ++n;
      }
      return -1;
    };
    if (!got) r.tel = ordinal("TEL"), r.adr = ordinal("ADR");
  };
  s.keep = [&](const char *rec, const std::vector<field_change> &changes, const std::string &) {
    if (!got) std::copy(rec, rec + RECLEN, r.rec), r.ok = true, r.changes = changes;
    got = true;
  };
  s.refuse = [&](const std::string &, const std::string &, const std::string &reason) {
    if (!got) r.reason = reason;
    got = true;
  };
  s.note = [](const std::string &) {};
  bool read = vcard_read(*in, read_opts(), s);
  // A failed read overrides even a record already kept.
  if (!read) r.ok = false, r.reason = in->error;
  else if (!got) r.reason = in->name + ": no card in the file";
  in_close(*in);
  return r;
}

std::string new_uid() {
  unsigned char b[16] = {};
  if (::getrandom(b, sizeof b, 0) != sizeof b)
    for (auto &c : b) c = static_cast<unsigned char>(std::rand());
  char s[64];
  // The leading 8 is the UUID version, and the mask holds b[4] to 80-bf, the standard variant: ff
  // becomes bf.
  std::snprintf(s, sizeof s, "urn:uuid:ad0b057a-%02x%02x-8%01x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2] & 0xF, b[3], 0x80 | (b[4] & 0x3F), b[5], b[6], b[7], b[8], b[9], b[10], b[11]);
  return s;
}
