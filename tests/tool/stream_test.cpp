// Export and query as streams: a record's card, CSV row and query line are byte for byte
// what vcard_card (with record_uid), csv_row and query_line give, the look-up decides as
// name_matches and phone_matches; the export gives every UID as the table of keys did, in
// files in order and out of it; and a data file larger than the tool's whole address space
// is exported and searched.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "core/core.h"
#include "csv/csv.h"
#include "export/export_p.h"
#include "tool_run.h"
#include "vcard/vcard.h"

namespace {

// Records of every kind: any byte (NUL and control codes too), companies, the phone
// template, real and unreal dates, the characters that are escaped or quoted.
std::vector<std::string> odd_records() {
  std::vector<std::string> recs = {
      record("*Northwest", "ern Supply").phone("(503)555-0188"), record("* \x01 \x00x", "  a  ,;"),
      record("Berg", "Anna").phone(phone_template).udate("03/15/24"), record("", "Zed").udate("02/30/24"),
      record(" lead", "\"q\"").categ(",;\\").addr1(std::string(25, '\xE9')).addr2("a,b;c\\d").addr3(std::string(20, ';')),
      record("M\x81ller", "J\x81rgen").phone("+49 30 1234567").udate("12/31/99"), record(std::string(10, ' '), ""),
  };
  std::mt19937 gen(99);
  const std::string some = " ,;\\\"*aZ09\x01\x7F\x80\xFF\x00";
  for (int i = 0; i < 3000; ++i) {
    std::string r(RECLEN, ' ');
    for (auto &c : r) {
      unsigned v = gen();
      c = v % 4 == 0 ? ' ' : v % 4 == 1 ? some[v / 4 % some.size()] : char(v / 16 % 256);
    }
    if (gen() % 3 == 0) r.replace(std::size_t(rec_field[FLD_PHONE].offset), 14, phone_template);
    if (gen() % 3 == 0) r.replace(std::size_t(rec_field[FLD_UDATE].offset), 8, "0" + std::to_string(1 + gen() % 9) + "/1" + std::to_string(gen() % 10) + "/24");
    if (gen() % 4 == 0) r.replace(20, 5, 5, ' ');  // trailing blanks after a name
    recs.push_back(r);
  }
  return recs;
}

template <class F>
std::string captured(F write) {
  char *buf = nullptr;
  std::size_t len = 0;
  std::FILE *f = open_memstream(&buf, &len);
  out_to(f);
  write();
  out_flush();
  out_to(nullptr);
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

// The export's cards as the table of keys numbered them.
std::string cards_by_table(const std::string &file) {
  std::map<std::string, long> places;
  std::string all;
  for (std::size_t i = 0; i < file.size(); i += RECLEN) {
    const char *rec = file.data() + i;
    all += vcard_card(rec, record_uid(rec, places[upper(std::string(rec, KEYLEN))]++));
  }
  return all;
}

}  // namespace

TEST(ToolStream, EveryRecordWrittenAsTheStringFormsGiveIt) {
  const std::vector<std::string> recs = odd_records();
  const std::vector<std::string> texts = {"", "B", "berg", "anna b", "a", "\xC3\xA9", ",", " ", "X Y"};
  const std::vector<std::string> phones = {"5550188", "15035550188", "1234567", "491234567", "0", "01"};
  long place = 0;
  for (const auto &r : recs) {
    const char *rec = r.data();
    place = (place * 7 + 3) % 1000;
    ASSERT_EQ(captured([&] { card_out(rec, place); }), vcard_card(rec, record_uid(rec, place))) << shown(r);
    ASSERT_EQ(captured([&] { csv_out(rec); }), csv_row(rec)) << shown(r);
    ASSERT_EQ(captured([&] { query_out(rec); }), query_line(rec)) << shown(r);
    bool odd = false;
    for (int k = 0; k < NFIELDS; ++k) get_field(rec, k, &odd);
    ASSERT_EQ(field_odd(rec), odd) << shown(r);
    for (const auto &t : texts) ASSERT_EQ(name_found(rec, upper(t)), name_matches(rec, t)) << shown(r) << " / " << t;
    std::string digits = digits_of(get_field(rec, FLD_PHONE));
    for (const auto &p : phones) ASSERT_EQ(phone_found(rec, p), phone_matches(rec, p)) << shown(r) << " / " << p;
    if (!digits.empty()) { ASSERT_TRUE(phone_found(rec, digits)); }
  }
}

TEST(ToolStream, UidsAsTheTableOfKeysGaveThem) {
  temp_dir d;
  const std::string a = record("Berg", "Anna"), a2 = record("BERG", "anna").phone("2"), b = record("Cole"),
                    n = std::string("Nul\0x", 5) + std::string(RECLEN - 5, ' ');
  // in order with equal keys together, and out of order with them apart
  for (const std::string &file : {a + a2 + a + b + n + n, b + a + n + a2 + b + a + n}) {
    write_file(d.file("rostra.dbf"), file);
    tool_result r = run_tool({"export", "--format", "vcard"}, d.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, cards_by_table(file));
  }
}

// The tool without sanitizers under a limit on its address space smaller than the file.
TEST(ToolStream, AFileLargerThanTheMemoryIsExportedAndSearched) {
  temp_dir d;
  const std::string one = record("Berg", "Anna").phone("(612)555-0147").addr1("14 Lake Street").udate("03/15/24") +
                          record("Cole", "Ann").phone("+12125550199") + record("M\x81ller", "J\x81rgen");
  const long copies = 150000;  // 450,000 records, 54 MB
  std::string file;
  file.reserve(one.size() * std::size_t(copies));
  for (int k = 0; k < 3; ++k)  // in order, as the programs save it
    for (long i = 0; i < copies; ++i) file.append(one, std::size_t(k) * RECLEN, RECLEN);
  write_file(d.file("big.dbf"), file);
  const std::string tool = ROSTRA_TOOL_PLAIN_BIN;
  run_opts o;
  o.address_space_mb = 40;
  auto bytes = [&](const std::string &args) {
    tool_result r = run_cmd({"/bin/sh", "-c", "'" + tool + "' " + args + " big.dbf | wc -c"}, d.path, o);
    EXPECT_EQ(r.err, "") << args;
    return std::atol(r.out.c_str());
  };
  // Each card's length is the same whatever its place, so the first three tell the size.
  std::string cards = vcard_card(one.data(), record_uid(one.data(), 0)) +
                      vcard_card(one.data() + RECLEN, record_uid(one.data() + RECLEN, 0)) +
                      vcard_card(one.data() + 2 * RECLEN, record_uid(one.data() + 2 * RECLEN, 0));
  EXPECT_EQ(bytes("export --format vcard"), long(cards.size()) * copies);
  EXPECT_EQ(bytes("export --format csv"),
            long(csv_header().size()) + long((csv_row(one.data()) + csv_row(one.data() + RECLEN) +
                                              csv_row(one.data() + 2 * RECLEN)).size()) * copies);
  EXPECT_EQ(bytes("query --phone 2125550199"), long(query_line(one.data() + RECLEN).size()) * copies);
}
