// Inputs in memory through the import's reader.
#include "core/core.h"
#include "csv/csv.h"
#include "export/export_p.h"
#include "layout.h"
#include "sample_read.h"
#include "vcard/vcard.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
std::string change_text(const field_change &c) {
  std::string field = c.field == FLD_COMPANY ? "company" : rec_field[c.field].name;
  return field + " " + c.from + (std::strcmp(c.how, "left out") == 0 ? " left out" : " as " + c.to);
}
}  // namespace

sample_result read_sample(const std::string &format, const std::string &text, read_opts o) {
  sample_result res;
  auto in = std::make_unique<in_file>();
  std::string copy = text;
  in->f = fmemopen(&copy[0], copy.size(), "rb");
  in->name = "in";
  sink s;
  s.keep = [&](const char *rec, const std::vector<field_change> &changes, const std::string &) {
    std::string line = query_line(rec);
    res.kept.push_back(line.substr(0, line.size() - 1));
    for (const auto &c : changes)
      if (std::strcmp(c.how, "form") != 0) res.changes.push_back(change_text(c));
  };
  s.refuse = [&](const std::string &, const std::string &where, const std::string &reason) {
    res.refused.push_back(where + ": " + reason);
  };
  s.note = [&](const std::string &n) { res.notes.push_back(n); };
  bool ok = format == "vcard" ? vcard_read(*in, o, s) : csv_read(*in, o, s);
  if (!ok) res.error = in->error;
  std::fclose(in->f);
  return res;
}
