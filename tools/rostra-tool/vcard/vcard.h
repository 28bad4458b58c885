// vCard: a record written as a card (vcard_write.cpp), cards read from a file (vcard_read.cpp)
// and a card's stored properties made into a record (vcard_card.cpp).
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"

extern const char own_prodid[];
std::string vcard_escape(const std::string &value);
std::string vcard_fold(const std::string &line);
// A record's card, with the UID given: written at d, with room for vcard_most bytes, and
// its length returned (the one writer of a card, for the export's output buffer); or as a
// string, for the vdir export and the sync.
constexpr std::size_t vcard_most(std::size_t uid_len) { return 1024 + 2 * uid_len + 8; }
std::size_t vcard_into(char *d, const char *rec, std::string_view uid);
std::string vcard_card(const char *rec, const std::string &uid);
// A company's name as its label prints it, as the tool's cards give it in FN and ORG.
std::string company_name(const char *rec);
std::string udate_to_rev(const char *udate);
// The UID of a record at its place among the records of equal key: as a string, or its
// own_uid_len bytes at d.
constexpr std::size_t own_uid_len = 45;  // urn:uuid: and a UUID
void record_uid_into(char *d, const char *rec, long place);
std::string record_uid(const char *rec, long place);
std::string own_uuid(const std::string &uid);
bool vcard_read(in_file &in, const read_opts &o, sink &s);
struct vcard_counts;
// A part of a file read on its own (vcard_parts.cpp): what vcard_read does but the file's
// notes, which the counts are left for. open: the part ended where the file's next line
// could still belong to what it read (a card not ended, a soft line break).
bool vcard_read_part(in_file &in, const read_opts &o, sink &s, vcard_counts &counts, bool &open);
void vcard_file_notes(const in_file &in, const vcard_counts &counts, sink &s);
// An import's vCard file: read in parts side by side when it is large, else as one.
bool vcard_read_file(in_file &in, const read_opts &o, sink &s);

// A card's content lines (vcard_lines.cpp), by the rules every reader of cards shares. The
// value begins at the first colon outside double quotes (npos: none).
std::size_t vcard_colon(std::string_view text);
// What a content line's head says of the lines that go on with it: quoted-printable (a "="
// at the end is a soft break), an image, sound or key (vCard 2.1 writers put raw bytes in:
// it runs on to the next line that begins a property), vCard 2.1's base64 lines.
struct vline_rules {
  bool qp = false, binary = false, b64 = false;
};
vline_rules vline_rules_of(std::string_view head, bool v21);
// How the physical line next goes on with the content line now: not at all, whole, after
// the soft break's "=" (taken off now), after the blank or tab it begins with.
enum class goes_on { no, whole, after_soft, after_blank };
goes_on vcard_goes_on(const vline_rules &f, std::string_view now, std::string_view next);

// A card's bytes in content lines, each with its continuation lines unfolded (the blank or
// tab that begins one dropped). Lines end at "\n"; every byte is in exactly one of them
// unless blank lines are skipped. colon: as the options say, npos when none.
struct vline_opts {
  bool quoted_colon = true;  // the value begins at the first colon outside quotes, else the first colon
  bool soft_breaks = true;   // a quoted-printable line (its first line has a colon) goes on after a soft break
  bool skip_blank = false;   // blank lines are dropped, and a folded line after them goes on with the one before
  bool one_cr = false;       // a line's end is its "\n" and one CR before it, else every CR before it
};
struct vline {
  std::size_t begin = 0, end = 0;  // its physical lines: the bytes [begin, end)
  std::string text;
  std::size_t colon = std::string::npos;
};
std::vector<vline> vcard_lines(std::string_view bytes, const vline_opts &o);
// How the export reads a card of its own for signs of another program: as it always has,
// at the first colon, blank lines dropped, no soft breaks, one CR taken off a line's end.
inline constexpr vline_opts own_card_lines{.quoted_colon = false, .soft_breaks = false, .skip_blank = true, .one_cr = true};

// One property of a card, its value decoded (quoted-printable, base64, charset) into UTF-8
// but still with the vCard's backslash escapes.
struct vprop {
  long line = 0;
  std::string name;                // upper case, without its group
  std::vector<std::string> types;  // TYPE values and vCard 2.1's bare types, upper case
  int pref = 0;                    // 1 (most preferred) to 100; 0: not preferred
  bool uri = false;                // VALUE=uri
  std::string value;
  std::string bad;                 // why the value could not be decoded ("" when it could)
};

// What the file's notes count: the properties left out (told apart up to left_out_names;
// a file of odd names stays one line), and the records whose categories did not fit.
constexpr std::size_t left_out_names = 100;
struct vcard_counts {
  std::map<std::string, long> left_out;
  long categ_blank = 0;
  std::string categ_example;
};

// A card between BEGIN:VCARD and END:VCARD.
struct vcard {
  bool open = false;
  long begin = 0;
  int depth = 0;           // cards nested inside (vCard 2.1's AGENT)
  // The card's lines as they were, for the rejects file: those before seg (around a card
  // inside it) in raw, the rest the stream's bytes from seg on, kept in the reader's buffer.
  std::string raw;
  std::uint64_t seg = 0;
  std::string version;     // "2.1", "3.0", "4.0"
  bool own = false;        // made by this tool (its PRODID)
  std::string refusal;     // the first reason the card cannot be stored
  std::vector<vprop> props;  // the properties a record can hold
  std::uint64_t source = 0;  // every property's name and value but bookkeeping's, hashed (source_mix)
};

// The record of a card, or false with the reason it cannot be stored.
// changes: what it changed in the card's values (field_change).
bool card_record(const vcard &c, char *rec, vcard_counts &counts, std::string &reason,
                 std::vector<field_change> &changes);
// The TEL or ADR of the card that its record takes (name "TEL" or "ADR"); null when none.
const vprop *card_choice(const vcard &c, const char *name);
// A value split at each separator that is not escaped; the parts keep their escapes.
std::vector<std::string> vcard_split(const std::string &value, char sep);
std::string vcard_unescape(const std::string &value);
std::string quoted_printable(const std::string &s);  // =XX back to its byte
bool base64(const std::string &s, std::string &out);  // false: a character that is none of its digits
// Whether the value's bytes are their own UTF-8 in encoding e: well-formed UTF-8, or ASCII.
bool utf8_as_it_is(const std::string &s, encoding e);

// Whether s is exactly the text lit: the lengths first, where most names differ.
inline bool same(const std::string &s, const char *lit) {
  const std::size_t n = std::strlen(lit);
  return s.size() == n && std::memcmp(s.data(), lit, n) == 0;
}
