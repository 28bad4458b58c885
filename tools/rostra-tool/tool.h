// The companion tool's shared types and routines: input files read as a stream, what their
// readers hand on, and the routines each file of the tool gives the others.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine/cp437.h"
#include "layout.h"
#include "msg_texts.h"
#include "store.h"
#include "store_ui.h"

// Exit codes of the tool. Export and query: 0 done, 1 nothing matched, 2 wrong usage, 3 a
// file could not be used. Import: 0 everything came in, 2 some records were refused, 1
// nothing could be done.
constexpr int EXIT_MATCH_NONE = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_DATA = 3;
constexpr int IMPORT_FAILED = 1;
constexpr int IMPORT_PARTIAL = 2;

// The encodings an input file may be in.
enum class encoding { utf8, cp1252, latin1 };

// The most one line, or one card, of an input file may take: far beyond any address.
constexpr std::size_t max_unit = std::size_t(16) << 20;

// An input file read as a stream of lines.
struct in_file {
  std::FILE *f = nullptr;
  std::string path, name;  // name: as messages show it
  long number = 0;         // of the last line read
  std::string error;       // why the file cannot be read on; "" while it can
  bool nul_ok = false;     // lines with a NUL byte are handed on (the reader judges them)
  std::size_t pos = 0, len = 0;
  int utf16 = -1;          // -1 not known yet, 0 not UTF-16, 1 little-endian, 2 big-endian
  std::string held;        // UTF-16 bytes read but not yet made UTF-8
  char buf[65536];
};
// One line: its bytes as they were (line end included) and its text without the line end.
struct in_line {
  std::string raw, text;
  long number = 0;
};

// How an import reads its files.
struct read_opts {
  encoding enc = encoding::utf8;
  char delim = 0;  // CSV: 0 takes it from the header line (a comma, else a semicolon or tab)
};

// What a reader hands on: a record made from a card or row, a card or row refused (in its
// original text) with the reason, a note for the report, and (CSV) the header line that a
// rejects file needs before the rows.
struct vcard;
struct sink {
  std::function<void(const char *rec, const std::string &where)> keep;
  std::function<void(const std::string &raw, const std::string &where, const std::string &reason)> refuse;
  std::function<void(const std::string &text)> note;
  std::function<void(const std::string &raw)> header = [](const std::string &) {};
  // Before keep: the reason the run cannot take this record (a second one of the same name
  // in one run), or "".
  std::function<std::string(const char *rec)> check = [](const char *) { return std::string(); };
  std::function<void(const vcard &c)> card;  // vCard: each card as read, before its record is made
};

// Input files: input.cpp
bool in_open(in_file &in, const std::string &path, std::string &error);
bool in_next(in_file &in, in_line &l);  // false at the end, or on an error (in.error)
void in_close(in_file &in);
std::string input_name(const std::string &path);

// Characters: charset.cpp
bool encoding_named(const std::string &name, encoding &e);
bool to_utf8(const std::string &bytes, encoding e, std::string &out, std::size_t *bad);
bool to_cp437(const std::string &utf8, std::string &bytes, char32_t &missing, bool *transliterated = nullptr);
int utf8_at(const std::string &s, std::size_t i, char32_t &cp);
using pc::put_utf8;  // the platform's one encoder (cp437.h)
std::string shown(const std::string &s);  // input text made safe for a message
std::string char_name(char32_t c);

// Fields: text.cpp
// What a reader changed in the values of the record it made last, field by field: a value
// transliterated, shortened to fit, or left out, and the NANP template ("form"). A caller of
// card_record or csv_map_record reads them after the call; they are cleared when the next
// record is begun. FLD_COMPANY: the company name across the two name fields.
constexpr int FLD_COMPANY = -1;
struct field_change {
  int field;
  std::string from, to;  // as the input had it, and as stored ("" when left out)
  const char *how;       // "transliterated", "shortened", "left out", "form"
};
extern std::vector<field_change> field_changes;
extern bool strict_values;  // --strict: a value too wide or a phone that does not fit refuses
void changes_begin();
void blank_record(char *rec);
bool put_field(char *rec, int k, const std::string &value, std::string &reason);
bool put_phone(char *rec, const std::string &value, bool as_written, std::string &reason);
bool put_phones(char *rec, const std::vector<std::string> &numbers, bool as_written, std::string &reason);
bool put_full_name(char *rec, const std::string &full, std::string &reason);
bool put_company(char *rec, const std::string &org, std::string &reason);
bool check_name(const char *rec, std::string &reason);
std::string get_field(const char *rec, int k, bool *odd = nullptr);
std::string name_of(const char *rec);
std::string quoted(const std::string &value);
std::string upper(std::string s);
bool vcf_name(const std::string &name);  // a visible file name ending in .vcf, any case
std::string trim(const std::string &s);
std::string join_nonempty(const std::vector<std::string> &parts, const char *sep);

// Postal abbreviations and countries: postal.cpp (values in code-page-437 bytes)
bool abbreviate_line(std::string &bytes, std::size_t width);
bool country_code(const std::string &name, std::string &code);
std::string locale_country();

// vCard: vcard_write.cpp, vcard_read.cpp, vcard_card.cpp
extern const char own_prodid[];
std::string vcard_escape(const std::string &value);
std::string vcard_fold(const std::string &line);
std::string vcard_card(const char *rec, const std::string &uid);
// A company's name as its label prints it, as the tool's cards give it in FN and ORG.
std::string company_name(const char *rec);
std::string udate_to_rev(const char *udate);
std::string record_uid(const char *rec, long place);
std::string own_uuid(const std::string &uid);
bool vcard_read(in_file &in, const read_opts &o, sink &s);

// CSV: csv.cpp, csv_map.cpp
std::string csv_quote(const std::string &value);
std::string csv_header();
std::string csv_row(const char *rec);
bool csv_read(in_file &in, const read_opts &o, sink &s);

// A batch of card files for one directory: cardset.cpp. Add the cards to write (replace:
// the file may be there and is replaced; otherwise it must be a new name, and a file that
// appeared there meanwhile is left alone) and the names to remove, then commit: every
// card's temporary file (".NAME.RANDOM~rostra-tmp", as the data file's) is written first,
// all of them made durable together, then each renamed into its place, the removed ones
// unlinked and the directory synced once. Nothing in the directory changes when a temporary file cannot be written or
// made durable. With was (cardset_expect), a card is replaced or removed only while its
// file still holds exactly those bytes: another program that changed it meanwhile (a
// vdirsyncer run) keeps its work, and the card is named. After commit, done tells for each
// card and name whether it happened; commit is false (with the reason on standard error)
// when any did not.
struct card_write {
  std::string name, bytes;
  bool replace = false, done = false;
  bool check = false;
  std::string was;
  std::string temp;
  int fd = -1;
};
struct card_remove {
  std::string name;
  bool done = false;
  bool check = false;
  std::string was;
};
struct cardset {
  std::string dir;
  std::vector<card_write> writes;
  std::vector<card_remove> removes;
  bool failed = false;
  bool last_is_remove = false;
};
void cardset_add(cardset &s, const std::string &name, const std::string &bytes, bool replace);
void cardset_remove(cardset &s, const std::string &name);
void cardset_expect(cardset &s, const std::string &was);  // the last card or name added held was
bool cardset_commit(cardset &s);
void cardset_tidy(const std::string &dir);  // temporary files of killed batches, cleared away
// Test hook: called at each step of a batch ("written", "durable", then "renamed" after
// each card and "removed" after each name, "synced") and of a sync. The tool sets it from
// ROSTRA_TOOL_KILL_AT=STEP[:N], which kills it the Nth time STEP is reached.
extern void (*cardset_hook)(const char *step);
void tool_step(const char *name);
void cardset_kill_hook_from_env();

// Export into a directory of cards: vdir.cpp
int vdir_export(const std::string &dir);

// The data file and the list: datafile.cpp
bool data_load(bool take_lock, bool must_exist);
bool data_open_for_import();
bool data_save();
// Why save_to_disk refused or failed, in words for the command line (from q_result): "is
// in use by another program", "was changed by another program meanwhile" or "could not be
// written (why)".
std::string save_refused();
extern int replace_sw;  // the answer the tool gives to "Record exist.  Replace?"

// Import: import.cpp
struct import_opts {
  std::vector<std::string> files;
  std::string format, rejects;
  read_opts read;
  bool dry_run = false, strict = false;
};
int run_import(const import_opts &o);

// Look-up: query.cpp
std::string query_line(const char *rec);
std::string query_header();
bool name_matches(const char *rec, const std::string &text);
bool phone_matches(const char *rec, const std::string &digits);
std::string digits_of(const std::string &s);

// What the record store asks, answered without a screen (store_ui.h), and the tool's
// critical-error handler: hooks.cpp
int handler(int errval, int ax, int bp, int si);
void tool_error(const std::string &text);  // "rostra-tool: text" on standard error
