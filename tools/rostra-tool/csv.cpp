// CSV (RFC 4180): a header line and one line a record, CR LF ends, a value quoted when it
// holds a comma, a quote or a line break, or begins or ends with a blank.
// Values are the fields without their trailing blanks, exactly otherwise (the phone
// template and the change date included), so reading pads them back byte for byte. On
// reading, columns are found by their header names; a missing phone column gives the add
// form's template, any other missing column blanks.
#include "tool.h"

static const char *const labels[8] = {"Last name", "First name",        "Category", "Phone",
                                      "Street address", "City and zip code", "Country", "Last change date"};
static const int max_span = 50;  // lines one quoted value may run over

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
  for (int k = 0; k < 8; ++k) s += std::string(k ? "," : "") + labels[k];
  return s + "\r\n";
}

std::string csv_row(const char *rec) {
  std::string s;
  for (int k = 0; k < 8; ++k) s += (k ? "," : "") + csv_quote(get_field(rec, k));
  return s + "\r\n";
}

namespace {

// Reads one record that begins at lines[i]; i ends on its last line. False with error set.
bool parse_record(const std::string &file, const std::vector<in_line> &lines, std::size_t &i,
                  std::vector<std::string> &cells, std::string &error) {
  std::string text = lines[i].text, cell;
  std::size_t pos = 0, first = i;
  for (;;) {
    if (pos < text.size() && text[pos] == '"') {
      for (++pos;;) {
        std::size_t q = text.find('"', pos);
        if (q == std::string::npos) {
          if (i + 1 == lines.size() || i - first >= max_span) {
            error = line_ref(file, lines[first].number) + ": a quoted value begun here is not closed" +
                    (i + 1 == lines.size() ? " (file cut short?)" : " within " + std::to_string(max_span) + " lines");
            return false;
          }
          cell += text.substr(pos) + "\n";
          text = lines[++i].text, pos = 0;
          continue;
        }
        cell += text.substr(pos, q - pos);
        pos = q + 1;
        if (pos < text.size() && text[pos] == '"') {
          cell += '"', ++pos;
          continue;
        }
        break;
      }
      if (pos < text.size() && text[pos] != ',') {
        error = line_ref(file, lines[i].number) + ", column " + std::to_string(pos + 1) +
                ": text after a closing quote";
        return false;
      }
    } else {
      std::size_t comma = text.find(',', pos);
      if (comma == std::string::npos) comma = text.size();
      cell = text.substr(pos, comma - pos);
      pos = comma;
    }
    cells.push_back(cell);
    cell.clear();
    if (pos >= text.size()) return true;
    ++pos;  // the comma; a comma at the end of the line gives a last, empty value
  }
}

// Which field each column fills (-1: none). False when the line is not a header.
bool parse_header(const std::string &where, const std::vector<std::string> &cells, std::vector<int> &column,
                  problems &pr) {
  bool any = false;
  for (const auto &c : cells) {
    std::string name = upper(c);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    int k = -1;
    for (int j = 0; j < 8; ++j)
      if (name == upper(labels[j]) || name == upper(fields[j].name)) k = j;
    for (int used : column)
      if (k >= 0 && used == k) {
        pr.errors.push_back(where + ": column \"" + c + "\" appears twice");
        return false;
      }
    if (k < 0) pr.notes.push_back(where + ": column \"" + c + "\" left out (a record has no field for it)");
    any = any || k >= 0;
    column.push_back(k);
  }
  if (!any) pr.errors.push_back(where + ": not a header line; the first line names the columns: " + csv_header().substr(0, csv_header().size() - 2));
  return any;
}

}  // namespace

void csv_read(const std::string &file, const std::vector<in_line> &lines, std::vector<entry> &out,
              problems &pr) {
  std::vector<int> column;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].text.empty()) continue;
    std::vector<std::string> cells;
    std::string error, where = line_ref(file, lines[i].number);
    if (!parse_record(file, lines, i, cells, error)) {
      pr.errors.push_back(error);
      return;  // the rest of the file cannot be told apart into values
    }
    if (column.empty()) {
      if (!parse_header(where, cells, column, pr)) return;
      continue;
    }
    if (cells.size() != column.size()) {
      pr.errors.push_back(where + ": " + std::to_string(cells.size()) + " values; the header has " +
                          std::to_string(column.size()));
      continue;
    }
    entry e;
    blank_record(e.rec);
    e.where = where;
    bool ok = true;
    for (std::size_t c = 0; c < cells.size(); ++c)
      if (column[c] >= 0) ok = put_field(e.rec, column[c], cells[c], where, pr) && ok;
    if (ok && check_name(e.rec, where, pr)) out.push_back(e);
  }
}
