// CSV (RFC 4180): writing the tool's own rows, and reading any file's rows as a stream. A
// value is quoted when it holds the delimiter, a quote or a line break, or begins or ends
// with a blank; lines end with CR LF. Written values are the fields without their trailing
// blanks, exactly otherwise (the phone template and the change date included), so reading
// pads them back byte for byte. Which column fills which field is csv_map.cpp's business.
#include <algorithm>
#include <memory>

#include "core/core.h"
#include "csv/csv.h"
#include "layout.h"

static const char *const labels[NFIELDS] = {"Last name", "First name",        "Category", "Phone",
                                      "Street address", "City and zip code", "Country", "Last change date"};
static const std::size_t max_row = std::size_t(1) << 20;  // octets of one row, quoted lines and all

const char *field_label(int k) { return labels[k]; }

std::string csv_quote(const std::string &value) {
  bool quote = value.find_first_of(",\"\r\n") != std::string::npos ||
               (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!quote) return value;
  std::string s = "\"";
  for (char c : value) {
    if (c == '"') s += '"';
    s += c;
  }
  return s + "\"";
}

std::string csv_header() {
  std::string s;
  for (int k = 0; k < NFIELDS; ++k) s += std::string(k ? "," : "") + labels[k];
  return s + "\r\n";
}

// Where a row is being read: the line read last and the place in it.
struct row_cursor {
  in_line l;
  std::string_view text;  // l.text
  std::size_t pos = 0;
};

// How the reading of a quoted value ended: at its closing quote, at the end of the file
// before it, or where the file could not be read on (in.error).
enum class quote_end { closed, unclosed, failed };

// A quoted value with no closing quote on this line: the rest of the line, a line end (LF)
// and the next line, where the value goes on; closed when it does.
static quote_end run_on(in_file &in, row_in &row, row_cursor &c, std::string &cell) {
  cell.append(c.text.substr(c.pos));
  if (!in_next(in, c.l)) return in.error.empty() ? quote_end::unclosed : quote_end::failed;
  cell += '\n';
  row.raw += c.l.raw, c.text = c.l.text, c.pos = 0;
  if (row.raw.size() > max_row) {
    in.error = in.name + " line " + std::to_string(row.line) + ": a quoted value begun here runs over " +
               std::to_string(max_row >> 20) + " MiB without its closing quote";
    return quote_end::failed;
  }
  return quote_end::closed;
}

// The quoted value at the cursor (its opening quote) into cell, a doubled quote as one; the
// cursor ends after the closing quote.
static quote_end read_quoted(in_file &in, row_in &row, row_cursor &c, std::string &cell) {
  for (++c.pos;;) {
    std::size_t q = c.text.find('"', c.pos);
    if (q == std::string_view::npos) {
      if (quote_end went = run_on(in, row, c, cell); went != quote_end::closed) return went;
      continue;
    }
    cell.append(c.text.substr(c.pos, q - c.pos));
    c.pos = q + 1;
    if (c.pos < c.text.size() && c.text[c.pos] == '"') {
      cell += '"', ++c.pos;
      continue;
    }
    return quote_end::closed;
  }
}

// The row's last value, with the problem that ends it.
static bool ends_badly(row_in &row, std::string &cell, std::string problem) {
  row.problem = std::move(problem);
  row.cells.push_back(cell);
  return true;
}

// The next row: blank lines before it are skipped; a quoted value runs on over line ends
// (each one LF in the value). A row that is not well formed comes with its problem; false
// at the end of the file, or when it cannot be read on (in.error).
bool csv_next(in_file &in, char delim, row_in &row) {
  row_cursor c;
  do {
    if (!in_next(in, c.l)) return false;
  } while (c.l.text.empty());
  row = row_in();
  row.raw.assign(c.l.raw), row.line = c.l.number;
  c.text = c.l.text;
  std::string cell;
  for (;;) {
    if (c.pos < c.text.size() && c.text[c.pos] == '"') {
      const quote_end went = read_quoted(in, row, c, cell);
      if (went == quote_end::failed) return false;
      if (went == quote_end::unclosed)
        return ends_badly(row, cell, "a quoted value begun here is not closed (file cut short?)");
      if (c.pos < c.text.size() && c.text[c.pos] != delim)
        return ends_badly(row, cell, "line " + std::to_string(c.l.number) + ", column " + std::to_string(c.pos + 1) +
                                         ": text after a closing quote");
    } else {
      std::size_t d = c.text.find(delim, c.pos);
      if (d == std::string_view::npos) d = c.text.size();
      cell.assign(c.text.substr(c.pos, d - c.pos));
      c.pos = d;
    }
    row.cells.push_back(std::move(cell));
    cell.clear();
    if (c.pos >= c.text.size()) return true;
    ++c.pos;  // the delimiter; one at the end of the line gives a last, empty value
  }
}

// The hash of a row's values as the file has them (record_source): all of them but the
// change date's, the columns left out too.
static std::uint64_t row_source(const csv_map &map, const std::vector<std::string> &cells) {
  std::uint64_t h = 0;
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (i >= map.columns.size() || map.columns[i].kind != col_kind::field || map.columns[i].field != FLD_UDATE)
      h = source_mix(h, cells[i]);
  return h;
}

// Whether a value, read in e, names a column the tool knows.
static bool names_column(const std::string &cell, encoding e) {
  std::string text;
  column c;
  return to_utf8(cell, e, text, nullptr) && known_column(trim(text), c);
}

// The values of a line, read in e, that hold a letter outside ASCII and are column names the
// table knows: the words that tell the code page of a header ("Imię" in cp1250).
static int known_names_in(encoding e, std::string_view line) {
  int known = 0;
  std::string cell;
  auto count = [&] {
    bool high = std::any_of(cell.begin(), cell.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
    if (high && names_column(cell, e)) ++known;
    cell.clear();
  };
  for (char ch : line) {
    if (ch == ',' || ch == ';' || ch == '\t' || ch == '\r' || ch == '\n') count();
    else if (ch != '"') cell += ch;
  }
  count();
  return known;
}

// Every value of a row in UTF-8; false with the reason when one is not text in the encoding.
static bool decode_row(const read_opts &o, const csv_map &map, const row_in &row, std::vector<std::string> &values,
                       std::string &reason) {
  values.assign(row.cells.size(), std::string());
  for (std::size_t c = 0; c < row.cells.size(); ++c) {
    if (c < map.columns.size() && map.columns[c].kind == col_kind::none) continue;  // a column left out: never read
    std::size_t bad = 0;
    if (!to_utf8(row.cells[c], o.enc, values[c], &bad)) {
      std::string column = c < map.names.size() ? "column " + quoted(map.names[c]) : "value " + std::to_string(c + 1);
      reason = column + ": byte " + shown(row.cells[c].substr(bad, 1)) + " is not " +
               not_text_in(o.enc, row.raw, known_names_in);
      return false;
    }
  }
  return true;
}

// The delimiter of a header line that has no comma: the semicolon or the tab, whichever it
// holds more of outside quotes; the comma otherwise.
static char header_delim(const std::string &text) {
  long semi = 0, tab = 0, comma = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    else if (!quoted) comma += c == ',', semi += c == ';', tab += c == '\t';
  }
  if (comma || (!semi && !tab)) return ',';
  return tab > semi ? '\t' : ';';
}

// A header line read again with another delimiter.
static void split_again(const row_in &row, char delim, row_in &again) {
  auto in = std::make_unique<in_file>();
  in_open_bytes(*in, row.raw, "header");
  if (!csv_next(*in, delim, again)) again = row;
  again.raw = row.raw, again.line = row.line;
}

static const long header_within = 10;  // rows read for the header before the file is refused

// Whether a row holds nothing but blanks.
static bool all_empty(const row_in &row) {
  for (const auto &c : row.cells)
    if (!trim(c).empty()) return false;
  return row.problem.empty();
}

namespace {

// A CSV file being read: what --columns says, the header's mapping once it is read, the
// delimiter, and the rows before the header: how many, the first, the first that could be
// a header (holding no data), and the first that holds data.
struct csv_file {
  csv_columns given;
  csv_map map;
  bool have_header = false, delim_found = false, past_noted = false;
  char delim = ',';
  long skipped = 0;
  row_in first, maybe;
  std::string maybe_error, data;  // why maybe is no header; the first data value, as shown
  long data_line = 0;
  row_in header;              // the header line read from the file
  std::vector<std::string> header_keys;  // its values as column names match (column_key)
  std::vector<row_in> held;   // the rows after it, until the header is known to be one
  bool holding = false, again_noted = false;
};

enum class header_is { fail, preamble, read };

// How many of a row's values name a column the tool knows, read in the file's code page (a
// value that cannot be read counts none).
int known_values(const read_opts &o, const row_in &row) {
  return int(std::count_if(row.cells.begin(), row.cells.end(), [&](const std::string &v) { return names_column(v, o.enc); }));
}

// The delimiter of a line that may be the header, where none was given: the comma, the
// semicolon or the tab, whichever splits it into the most names of columns the tool knows
// (Swedish Outlook's "Förnamn;Gatuadress, hem" at ';'). Where none gives more, a line that
// reads as CSV with commas keeps them, else it has the semicolon or tab it holds more of
// (Outlook's quoted names between ';').
void settle_delim(const read_opts &o, csv_file &f, row_in &row) {
  if (o.delim) return;
  char pick = row.problem.empty() && row.cells.size() != 1 ? ',' : header_delim(row.raw);
  row_in best = row;
  if (pick != ',') split_again(row, pick, best);
  int most = best.problem.empty() ? known_values(o, best) : -1;
  for (char d : {',', ';', '\t'}) {
    if (d == pick || row.raw.find(d) == std::string::npos) continue;
    row_in again;
    split_again(row, d, again);
    int known = again.problem.empty() ? known_values(o, again) : -1;
    if (known > most) most = known, pick = d, best = again;
  }
  f.delim = pick;
  row = best;
}

// The header not found in the lines read: the line most like a header, and why it is none,
// or the data the lines hold.
std::string no_header(const std::string &name, const csv_file &f) {
  if (!f.maybe_error.empty()) return name + " line " + std::to_string(f.maybe.line) + ": " + f.maybe_error;
  return name + " line " + std::to_string(f.data_line) + ": no header: the line holds " + f.data +
         ", and no line of the first " + std::to_string(header_within) +
         " names a column of a person's name; for a file without a header, --columns says what each column "
         "holds (such as --columns last,first,,phone)";
}

// A row's values, every column decoded, and the first that looks like data as shown
// ("" when none); false with the reason when the row cannot be read.
bool header_values(const read_opts &o, const row_in &row, std::vector<std::string> &values, std::string &what,
                   std::string &reason) {
  if (!row.problem.empty()) return reason = row.problem, false;
  if (!decode_row(o, csv_map(), row, values, reason)) return false;
  for (const auto &v : values)
    if (what.empty() && looks_data(v)) what = quoted(trim(v)) + ", " + looks_data(v);
  return true;
}

// A row that is no header: counted, kept if it is the likeliest header or the first data;
// the file refused (in.error) when the header is not found within its first lines.
header_is not_header(in_file &in, const read_opts &o, csv_file &f, const row_in &row, const std::string &what,
                     const std::string &error) {
  if (!f.skipped++) f.first = row;
  if (!what.empty() && f.data.empty()) f.data = what, f.data_line = row.line;
  if (what.empty() && (f.maybe_error.empty() || (f.maybe.cells.size() <= 1 && row.cells.size() > 1)))
    f.maybe = row, f.maybe_error = error;
  if (!o.delim) f.delim = ',';
  if (f.skipped < header_within) return header_is::preamble;
  in.error = no_header(in.name, f);
  return header_is::fail;
}

// The header line kept, with its values' keys for telling it again cheaply on every row.
void set_header(csv_file &f, const row_in &row) {
  f.header = row;
  f.header_keys.clear();
  for (const auto &v : row.cells) f.header_keys.push_back(column_key(v));
}

// A row where the header is still to come: the header, a line before it, or a header
// that cannot be read (in.error). A header names a person's name column and holds no value
// that looks like data (a phone number, an e-mail address, a date).
header_is read_header(in_file &in, const read_opts &o, sink &s, csv_file &f, row_in &row, const std::string &where) {
  std::string error, reason, what;
  std::vector<std::string> values;
  settle_delim(o, f, row);
  if (!header_values(o, row, values, what, reason)) {
    in.error = where + ": the header line cannot be read: " + reason;
    return header_is::fail;
  }
  if (!csv_map_header(values, row.raw, f.given, f.map, error) || !what.empty())
    return not_header(in, o, f, row, what, error);
  s.header(row.raw);
  f.have_header = f.holding = true;
  set_header(f, row);
  return header_is::read;
}

// What the report says of a header once it is known to be one.
void header_notes(const in_file &in, sink &s, const csv_file &f) {
  if (f.skipped)
    s.note(in.name + ": " + std::to_string(f.skipped) + " line(s) before the header skipped (from line " +
           std::to_string(f.first.line) + ")");
  if (!f.map.unmapped.empty()) s.note(in.name + ": columns left out, a record has no field for them: " + f.map.unmapped);
  if (!f.map.twice.empty())
    s.note(in.name + ": columns named again, left out (the first of each fills its field): " + f.map.twice);
}

static const std::size_t header_checked = 100;  // rows after a header held to check it

// Whether row is the header again, every value the header's name (two exports joined).
bool header_again(const csv_file &f, const row_in &row) {
  if (!row.problem.empty() || row.cells.size() != f.header_keys.size()) return false;
  for (std::size_t c = 0; c < row.cells.size(); ++c)
    if (column_key(row.cells[c]) != f.header_keys[c]) return false;
  return true;
}

// A header whose name of a column comes again as a value of that column in the rows held
// after it ("Berg,Anna,Family" above a category column of Family and Work) is the first
// row of a file without a header: the value is said ("" when the header holds).
std::string name_as_value(const csv_file &f, long &line) {
  for (const auto &r : f.held) {
    if (!r.problem.empty() || header_again(f, r)) continue;
    for (std::size_t c = 0; c < r.cells.size() && c < f.header.cells.size(); ++c)
      if (csv_columns_same(r.cells[c], f.header.cells[c]))
        return line = r.line, quoted(trim(f.header.cells[c]));
  }
  return "";
}

// The first line of a file that --columns says has no header, when it may be a header
// after all (it names a person's name column, holds no data): held with the rows after it,
// to be skipped when they show it is one.
bool header_after_all(const read_opts &o, csv_file &f, const row_in &row) {
  std::vector<std::string> values;
  std::string what, reason, error;
  csv_map m;
  if (!header_values(o, row, values, what, reason) || !what.empty()) return false;
  if (!csv_map_header(values, row.raw, csv_columns(), m, error)) return false;
  set_header(f, row);
  return f.holding = true;
}

// A phone number in a column left out is named, once a column.
void note_phones(sink &s, csv_map &m, const row_in &row, const std::string &where) {
  for (std::size_t c = 0; c < row.cells.size() && c < m.columns.size(); ++c) {
    if (m.columns[c].kind != col_kind::none || m.phone_noted[c] || !looks_phone(row.cells[c])) continue;
    m.phone_noted[c] = true;
    std::string name = c < m.names.size() ? quoted(m.names[c]) : std::to_string(c + 1);
    s.note(where + ": column " + name + " is left out but holds what looks like a phone number, " +
           quoted(trim(row.cells[c])) +
           (c < m.names.size() ? "; --columns '" + shown(trim(m.names[c])) + "=phone' reads it" : ""));
  }
}

// Values past the last column --columns names for a file without a header: left out, noted
// once.
void past_columns(sink &s, csv_file &f, row_in &row, const std::string &where) {
  std::size_t width = f.map.columns.size();
  for (std::size_t c = width; c < row.cells.size() && !f.past_noted; ++c)
    if (!trim(row.cells[c]).empty())
      f.past_noted = true, s.note(where + ": values past the " + std::to_string(width) +
                                  " columns that --columns names are left out");
  if (row.cells.size() > width) row.cells.resize(width);
}

// A row after the header: its record kept, or the row refused with the reason; the header
// again is skipped, with a note the first time.
void read_row(const read_opts &o, sink &s, csv_file &f, row_in &row, const std::string &where) {
  std::string reason;
  std::vector<std::string> values;
  char rec[RECLEN];
  if (!f.map.headerless && header_again(f, row)) {
    if (!f.again_noted) s.note(where + ": the header again, skipped");
    f.again_noted = true;
    return;
  }
  if (f.map.headerless && row.problem.empty()) past_columns(s, f, row, where);
  std::size_t width = f.map.columns.size();
  if (!row.problem.empty()) {
    reason = row.problem;
  } else if (row.cells.size() > width) {
    // Values past the header's last column: empty ones (a comma at the end of every row)
    // are nothing; one with text in it belongs to no column.
    for (std::size_t c = width; c < row.cells.size() && reason.empty(); ++c)
      if (!trim(row.cells[c]).empty())
        reason = std::to_string(row.cells.size()) + " values; the header has " + std::to_string(width);
    if (reason.empty()) row.cells.resize(width);
  }
  if (row.cells.size() < width) row.cells.resize(width);  // missing values at the end are empty
  if (reason.empty()) note_phones(s, f.map, row, where);
  std::vector<field_change> changes;
  if (reason.empty() && decode_row(o, f.map, row, values, reason) &&
      csv_map_record(f.map, values, rec, reason, changes) &&
      (record_source = row_source(f.map, row.cells), reason = s.check(rec)).empty())
    s.keep(rec, changes, where);
  else
    s.refuse(row.raw, where, reason);
}

// --columns read; a file without a header has its columns from it at once.
bool start_file(in_file &in, const read_opts &o, csv_file &f) {
  std::string error;
  if (!o.columns.empty() && !csv_parse_columns(o.columns, f.given, error)) return in.error = error, false;
  if (!f.given.headerless) return true;
  csv_map_headerless(f.given, f.map);
  if (!f.map.person)
    return in.error = "--columns names no column of a person's name or a company (last, first, name or company)", false;
  f.have_header = true;
  return true;
}

// The rows held after the header read, once enough are held or the file ends: refused with
// the file when the header is a row, else read. For a file that --columns says has no
// header, a first line that is a header after all is skipped, else read as a row.
bool read_held(in_file &in, const read_opts &o, sink &s, csv_file &f) {
  f.holding = false;
  long line = 0;
  std::string value = name_as_value(f, line), where = in.name + " line " + std::to_string(f.header.line);
  if (f.map.headerless && value.empty()) {
    s.note(where + ": a header line, skipped; the columns are as --columns gives them");
  } else if (f.map.headerless) {
    read_row(o, s, f, f.header, where);
  } else if (!value.empty()) {
    in.error = where + ": no header: the line's " + value +
               " is a value of its column on line " + std::to_string(line) +
               " too, so the line is a row; for a file without a header, --columns says what each column holds "
               "(such as --columns last,first,,phone)";
    return false;
  } else {
    header_notes(in, s, f);
  }
  for (auto &r : f.held) read_row(o, s, f, r, in.name + " line " + std::to_string(r.line));
  f.held.clear();
  return true;
}

}  // namespace

bool csv_read(in_file &in, const read_opts &o, sink &s) {
  csv_file f;
  f.delim = o.delim ? o.delim : ',';
  if (!start_file(in, o, f)) return false;
  row_in row;
  bool first_row = true;
  while (csv_next(in, f.delim, row)) {
    if (all_empty(row)) continue;  // a row of blanks and delimiters only: nothing, not counted
    std::string where = in.name + " line " + std::to_string(row.line);
    if (f.map.headerless && first_row) {
      first_row = false;
      settle_delim(o, f, row);
      if (header_after_all(o, f, row)) continue;
    }
    if (f.holding) {
      f.held.push_back(row);
      if (f.held.size() == header_checked && !read_held(in, o, s, f)) return false;
    } else if (f.have_header) {
      read_row(o, s, f, row, where);
    } else if (read_header(in, o, s, f, row, where) == header_is::fail) {
      return false;
    }
  }
  if (!in.error.empty()) return false;
  if (f.holding && !read_held(in, o, s, f)) return false;
  if (!f.have_header && f.skipped) return in.error = no_header(in.name, f), false;
  if (f.map.categ_blank)
    s.note(in.name + ": " + std::to_string(f.map.categ_blank) +
           " record(s) with no category that fits the 3-character field (such as " + quoted(f.map.categ_example) +
           "); their category is blank");
  return true;
}
