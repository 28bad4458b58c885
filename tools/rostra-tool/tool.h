// The tool's shared types: its exit codes, an input file read as a stream and its lines, how
// an import reads its files, and what a reader hands on for each card or row (sink).
#pragma once
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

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
