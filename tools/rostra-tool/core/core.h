// The tool's core, the face of core/: its exit codes and shared types, plain ASCII helpers,
// characters and encodings, postal abbreviations and countries, values put into a record's
// fields and read from them, and input files read as a stream of lines. Every other room of
// the tool stands on it; it stands on the platform's code page alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/cp437.h"

// Shared types: the exit codes, an input file read as a stream and its lines, how an import
// reads its files, and what a reader hands on for each card or row (sink).

// Exit codes of the tool. Export and query: 0 done, 1 nothing matched, 2 wrong usage, 3 a
// file could not be used. Import: 0 everything came in, 2 some records were refused, 1
// nothing could be done.
constexpr int EXIT_MATCH_NONE = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_DATA = 3;
constexpr int IMPORT_FAILED = 1;
constexpr int IMPORT_PARTIAL = 2;

// The encodings an input file may be in: UTF-8, Windows' Western code page and Latin-1 read
// by the tool's own tables (most files); the other Windows, ISO 8859, Mac and KOI8 code
// pages by the system's iconv (charset.cpp).
enum class encoding {
  utf8, cp1252, latin1,
  cp1250, cp1251, cp1253, cp1254, cp1255, cp1256, cp1257, cp1258,
  iso8859_2, iso8859_3, iso8859_4, iso8859_5, iso8859_6, iso8859_7, iso8859_8, iso8859_9, iso8859_10,
  iso8859_11, iso8859_13, iso8859_14, iso8859_15, iso8859_16,
  mac_roman, koi8_r, koi8_u,
};

// The most one line, or one card, of an input file may take: far beyond any address.
constexpr std::size_t max_unit = std::size_t(16) << 20;

// An input file read as a stream of lines. The buffer holds the stream's bytes from offset
// base on (after a UTF-16 file is made UTF-8): [0, len) of it, the next line at pos. The
// bytes from the offset keep on stay in it as more is read, so that a reader can keep a whole
// card in view (in_view) without copying its lines.
constexpr std::uint64_t in_no_keep = UINT64_MAX;
struct in_file {
  std::FILE *f = nullptr;
  int fd = -1;             // f's descriptor, for reads at an offset; -1 for standard input
  std::string path, name;  // name: as messages show it
  long number = 0;         // of the last line read
  std::string error;       // why the file cannot be read on; "" while it can
  bool nul_ok = false;     // lines with a NUL byte are handed on (the reader judges them)
  std::string buf;
  std::size_t pos = 0, len = 0;
  std::uint64_t base = 0, keep = in_no_keep;
  std::uint64_t left = UINT64_MAX;  // bytes of the file that may still be read (a part of it)
  int utf16 = -1;          // -1 not known yet, 0 not UTF-16, 1 little-endian, 2 big-endian
  std::string held;        // UTF-16 bytes read but not yet made UTF-8
  bool in_memory = false;  // read from bytes (in_open_bytes) rather than f
  std::string_view bytes;  // what is left of them
};
// One line: its bytes as they were (line end included) and its text without the line end,
// both in the file's buffer: good until the next line is read, or for as long as the file
// keeps them (keep at or before at).
struct in_line {
  std::string_view raw, text;
  std::uint64_t at = 0;  // the stream offset of raw's first byte
  long number = 0;
  bool nul = false;      // the text holds a NUL byte
};

// How an import reads its files.
struct read_opts {
  encoding enc = encoding::utf8;
  char delim = 0;  // CSV: 0 takes it from the header line (a comma, else a semicolon or tab)
  std::string columns;  // CSV: --columns, what the columns hold ("" when not given)
};

// What a reader hands on: a record made from a card or row, a card or row refused (in its
// original text) with the reason, a note for the report, and (CSV) the header line that a
// rejects file needs before the rows.
struct vcard;
struct field_change;
struct sink {
  // A record with what its reader changed in its values (field_change, below).
  std::function<void(const char *rec, const std::vector<field_change> &changes, const std::string &where)> keep;
  std::function<void(const std::string &raw, const std::string &where, const std::string &reason)> refuse;
  std::function<void(const std::string &text)> note;
  std::function<void(const std::string &raw)> header = [](const std::string &) {};
  // Before keep: the reason the run cannot take this record (a second one of the same name
  // in one run), or "".
  std::function<std::string(const char *rec)> check = [](const char *) { return std::string(); };
  std::function<void(const vcard &c)> card;  // vCard: each card as read, before its record is made
  std::function<void(std::string_view raw)> kept_raw;  // vCard: a card's lines, just before keep
};

// Plain ASCII helpers on strings (ascii.cpp): upper case and trimmed blanks, used by the
// character, field and postal code alike.

std::string upper(std::string s);  // ASCII letters only
std::string trim(const std::string &s);  // blanks and tabs at both ends
// The same, in place.
inline std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
// Whether s is lit (upper case) with its ASCII letters in either case: upper(s) == lit.
// Inline: the readers compare every property's name and parameters this way.
inline bool same_upper(std::string_view s, std::string_view lit) {
  if (s.size() != lit.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((s[i] >= 'a' && s[i] <= 'z' ? char(s[i] - 32) : s[i]) != lit[i]) return false;
  return true;
}

// Characters (charset.cpp): encodings named and decoded into UTF-8, UTF-8 made into
// code-page-437 bytes, and characters and input text shown safely in messages.

bool encoding_named(const std::string &name, encoding &e);
// Why encoding e cannot be read on this system (its iconv module missing); "" when it can.
std::string encoding_unready(encoding e);
const char *encoding_name(encoding e);  // as messages name it: "windows-1250"
extern const char encoding_list[];      // the names --encoding takes, for a message
// The code page or two that a file's bytes (not UTF-8) suggest, for the advice: "--encoding
// windows-1250" or "--encoding windows-1251 or koi8-r"; the Western ones when none stands out.
// words, when given, counts the words the bytes hold that the reader knows when read in a
// code page (a CSV header's column names: "Imię" is one in cp1250, "Imiê" none in cp1252);
// a code page that reads more of them is the likelier, whatever its letters score.
using known_words = int (*)(encoding e, std::string_view bytes);
std::string encoding_advice(std::string_view bytes, known_words words = nullptr);
// How a message goes on after "byte X is not " for a byte that is not text in e: "UTF-8
// text; --encoding cp1250 reads such files" (the advice from sample, the bytes around it),
// or "cp1250 text".
std::string not_text_in(encoding e, std::string_view sample, known_words words = nullptr);
bool to_utf8(const std::string &bytes, encoding e, std::string &out, std::size_t *bad);
bool to_cp437(std::string_view utf8, std::string &bytes, char32_t &missing, bool *transliterated = nullptr);
// The bytes of a value that to_cp437 makes without a sure form, written to out when they
// are at most width; -1 (out then undefined) for any other value, which takes to_cp437.
int cp437_fit(std::string_view utf8, char *out, std::size_t width);
int utf8_at(std::string_view s, std::size_t i, char32_t &cp);
using pc::put_utf8;  // the platform's one encoder (cp437.h)
std::string shown(const std::string &s);  // input text made safe for a message
std::string char_name(char32_t c);
void tool_error(const std::string &text);  // "rostra-tool: text" on standard error

// Postal abbreviations and countries (postal.cpp): address lines shortened to fit, and
// country names and the locale's country as codes. Values in code-page-437 bytes.

bool abbreviate_line(std::string &bytes, std::size_t width);
bool country_code(const std::string &name, std::string &code);
std::string locale_country();
bool nanp_country(const std::string &utf8);  // the one function here that takes UTF-8

// Fields (text.cpp): values put into a record's fields and read from them, with what a
// reader changed in each value, and the names, quoting and joining the messages use.

// What a reader changed in the values of a record, field by field: a value transliterated,
// shortened to fit, or left out, and the NANP template ("form"). card_record and
// csv_map_record return them with the record. FLD_COMPANY: the company name across the two
// name fields.
constexpr int FLD_COMPANY = -1;
struct field_change {
  int field;
  std::string from, to;  // as the input had it, and as stored ("" when left out)
  const char *how;       // "transliterated", "shortened", "left out", "form", "trunk 0 dropped"...
};
// The hash of the values the reader made its last record from (every value of the card or
// row as the input has it, but those that tell only which copy it is): two records of one
// name are one person met again only when these agree too. Set by the reader before it
// hands the record on; each reading thread its own.
extern thread_local std::uint64_t record_source;
std::uint64_t source_mix(std::uint64_t h, std::string_view value);
extern bool strict_values;  // --strict: a value too wide or transliterated, or a phone that does not fit, refuses
// The values put into fields while it lasts (put_field, put_phone, ...) note what they
// change in to, which it empties first; one made inside another notes alone until it ends.
struct change_log {
  explicit change_log(std::vector<field_change> &to);
  ~change_log();
  change_log(const change_log &) = delete;
  change_log &operator=(const change_log &) = delete;
  std::vector<field_change> *was;
};
void blank_record(char *rec);
bool put_field(char *rec, int k, std::string_view value, std::string &reason);
// na_country: the address is in a North American country (an eleven-digit number beginning
// with 1 is then North American).
bool put_phone(char *rec, const std::string &value, bool as_written, std::string &reason, bool na_country = false);
bool put_phones(char *rec, const std::vector<std::string> &numbers, bool as_written, std::string &reason,
                bool na_country = false);
// Whether a number's first digit is 1 with no "+" before it: only such a number asks the
// address whether it is North American.
bool leading_one(const std::string &number);
// Names (names.cpp): a full name into the two name fields, and a last name too wide for
// width made to fit by its particles (what it gives may still be too wide: cut it then).
bool put_full_name(char *rec, std::string_view full, std::string &reason);
std::string last_name_to_fit(const std::string &bytes, std::size_t width);
bool put_company(char *rec, std::string_view org, std::string &reason);
bool check_name(const char *rec, std::string &reason);
std::string get_field(const char *rec, int k, bool *odd = nullptr);
// Each byte as get_field shows it: printable ASCII as it is, the rest its code page 437
// character in UTF-8 (record_text.cpp).
struct utf8_char {
  unsigned char len;
  char b[4];
};
extern const utf8_char *const cp437_utf8;
// Field k's text as get_field gives it (without its trailing blanks), on a fixed buffer;
// quotes: it holds a comma or a double quote.
struct field_text {
  char b[4 * 25 + 4];  // room for a whole character past the longest field's end
  std::size_t n = 0;
  bool quotes = false;
  bool empty() const { return n == 0; }
};
void record_texts(const char *rec, field_text *f);  // every field, f[0] to f[NFIELDS - 1]
void name_texts(const char *rec, field_text &last, field_text &first);
// A line being made on a fixed buffer: ample for the longest property or row a record gives.
struct text_line {
  char b[1024];
  std::size_t n = 0;
  void add(const char *s, std::size_t k) { std::memcpy(b + n, s, k), n += k; }
  void add(const char *s) { add(s, std::strlen(s)); }
};
std::string name_of(const char *rec);
std::string quoted(const std::string &value);
// The report's line for one value stored in another form ("stored as: WHO: phone ..." or
// "left out: WHO: ..."), without its line end; "" for the phone template, the ordinary rule.
std::string change_line(const field_change &c, const std::string &who);
bool vcf_name(const std::string &name);  // a visible file name ending in .vcf, any case
std::string join_nonempty(const std::vector<std::string> &parts, const char *sep);

// Input files read as a stream of lines (input.cpp): opened, read line by line whatever
// their line ends and UTF-16 form, closed, and named as messages show them.

bool in_open(in_file &in, const std::string &path, std::string &error);
// Bytes already in memory read as a file named name; they must outlive the reading.
void in_open_bytes(in_file &in, std::string_view bytes, const std::string &name);
bool in_next(in_file &in, in_line &l);  // false at the end, or on an error (in.error)
// n bytes of the stream from offset at, which the file has kept in its buffer (in.keep).
std::string_view in_view(const in_file &in, std::uint64_t at, std::size_t n);
// The lines of [p, end), as in_next ends them; the last one may have no line end.
long in_count_lines(const char *p, const char *end);
void in_close(in_file &in);
std::string input_name(const std::string &path);
