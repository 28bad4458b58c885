// The tool's shared types: its exit codes, an input file read as a stream and its lines, how
// an import reads its files, and what a reader hands on for each card or row (sink).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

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

// An input file read as a stream of lines. The buffer holds the stream's bytes from offset
// base on (after a UTF-16 file is made UTF-8): [0, len) of it, the next line at pos. The
// bytes from the offset keep on stay in it as more is read, so that a reader can keep a whole
// card in view (in_view) without copying its lines.
constexpr std::uint64_t in_no_keep = UINT64_MAX;
struct in_file {
  std::FILE *f = nullptr;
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
  std::function<void(std::string_view raw)> kept_raw;  // vCard: a card's lines, just before keep
};
