// Export as vCard or CSV, and query, over the data file as a stream: memory stays the same
// however many records the file holds. An export reads the file twice: first to warn about
// control codes before any card is written and to see whether equal keys lie together (as
// in every file the programs save), then to write. Each card's UID counts the records of
// its key before it; where equal keys lie apart (a file made elsewhere) that count needs a
// table of the keys met.
#include <cstring>
#include <string>
#include <unordered_map>

#include "book/book.h"
#include "core/core.h"
#include "csv/csv.h"
#include "export/export_p.h"

namespace {

data_stream in;  // its buffer is large: not on the stack

// The key as the UID reads it: all 25 bytes, a to z as A to Z.
void upper_key(const char *rec, char *k) {
  for (int i = 0; i < KEYLEN; ++i) k[i] = rec[i] >= 'a' && rec[i] <= 'z' ? char(rec[i] - 32) : rec[i];
}

// The first reading of the file: a record whose fields hold control codes is named, and
// together tells whether records of one key lie next to each other (as the programs keep
// them), so that each one's place among them is counted from the one before. False when
// the file could not be read, or not read again from its start.
bool first_reading(bool &together) {
  together = true;
  char prev[KEYLEN], key[KEYLEN];
  while (const char *rec = ds_next(in)) {
    if (field_odd(rec))
      tool_error(std::string(book_name()) + " record " + std::to_string(in.count) +
                 ": control codes written as the program shows them; an import refuses them");
    upper_key(rec, key);
    if (in.count > 1 && std::memcmp(prev, key, KEYLEN) > 0) together = false;
    std::memcpy(prev, key, KEYLEN);
  }
  if (in.failed || !ds_rewind(in, in.count)) {
    if (!in.failed) tool_error(std::string(book_name()) + ": read error");
    return false;
  }
  return true;
}

// Each record out as a CSV row, or as a card with its place among the records of its key.
void write_records(bool vcard, bool together) {
  char prev[KEYLEN], key[KEYLEN];
  std::unordered_map<std::string, long> places;  // only where equal keys lie apart
  long place = 0;
  while (const char *rec = ds_next(in)) {
    if (!vcard) {
      csv_out(rec);
      continue;
    }
    upper_key(rec, key);
    if (!together) place = places[std::string(key, KEYLEN)]++;
    else place = in.count > 1 && std::memcmp(prev, key, KEYLEN) == 0 ? place + 1 : 0;
    std::memcpy(prev, key, KEYLEN);
    card_out(rec, place);
  }
}

}  // namespace

int export_stream(bool vcard) {
  if (!ds_open(in)) return EXIT_DATA;
  bool together;
  if (!first_reading(together)) return ds_close(in), EXIT_DATA;
  if (!vcard) {
    std::string h = csv_header();
    out_put(h.data(), h.size());
  }
  write_records(vcard, together);
  out_flush();
  ds_close(in);
  return in.failed ? EXIT_DATA : 0;
}

int query_stream(bool by_phone, const std::string &what, bool header) {
  if (!ds_open(in)) return EXIT_DATA;
  const std::string t = by_phone ? what : upper(what);
  if (header) {
    std::string h = query_header();
    out_put(h.data(), h.size());
  }
  long found = 0;
  while (const char *rec = ds_next(in)) {
    if (by_phone ? !phone_found(rec, t) : !name_found(rec, t)) continue;
    ++found;
    query_out(rec);
  }
  out_flush();
  ds_close(in);
  if (in.failed) return EXIT_DATA;
  return found ? 0 : EXIT_MATCH_NONE;
}
