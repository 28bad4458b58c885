// The import's decisions on a table of small inputs: which records are added, kept or
// replaced, the report lines in their order, the refusals, the rejects file, the exit status
// and the data file's bytes. The expected outputs in import_table.txt were recorded from the
// import that inserted one record after another; the import must go on giving them byte for
// byte. ROSTRA_IMPORT_TABLE_RECORD=/path/to/rostra-tool writes them anew from that tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tool_run.h"

namespace {

std::string card(const std::string &last, const std::string &first, const std::string &tel = "") {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + last + ";" + first + ";;;\r\n" + (tel.empty() ? "" : "TEL:" + tel + "\r\n") +
         "END:VCARD\r\n";
}

struct row {
  std::string name;
  std::string data;                                             // the data file before; "" none
  std::vector<std::pair<std::string, std::string>> inputs;      // file name, bytes
  std::vector<std::string> args;                                // after "import"
};

// A small pool of names, so that equal keys (in other cases too) come often.
std::string pool_card(unsigned v) {
  static const char *const last[] = {"Berg", "BERG", "berg", "Cole", "Dubois", "M\xC3\xBCller", "M\xC3\x9CLLER", "Zeta"};
  static const char *const first[] = {"Anna", "anna", "Bob", ""};
  return card(last[v % 8], first[v / 8 % 4], "+1 212 555 " + std::to_string(1000 + v % 9000));
}

std::vector<row> rows() {
  const std::string berg = record("BERG", "ANNA").phone("(612)555-0147"), cole = record("Cole", "Ann"),
                    smith = record("SMITH", "JOHN").addr1("old"), zed = record("Zed");
  const std::string three = card("Berg", "Anna", "1") + card("Adams", "Al", "2") + card("BERG", "anna", "3") +
                            card("Young", "Yo") + card("berg", "ANNA", "5");
  const std::string refusing = card("Berg", "Anna") + card("Abcdefghijklmnop", "Long") + card("Cole", "Ann", "9") +
                               card("", "") + card("Adams", "Al");
  const std::string csv1 = "Last name,First name,Phone\r\nCole,Ann,1\r\nAdams,Al,2\r\nCOLE,ANN,3\r\n",
                    csv2 = "Last name,First name,Phone\r\nadams,al,4\r\nToo long a last name,x,5\r\nBaker,Bo,6\r\n";
  unsigned v = 12345;
  auto next = [&] { return v = v * 1103515245u + 12345u, v >> 16; };
  std::string many, many_data;
  for (int i = 0; i < 120; ++i) many += pool_card(next());
  for (const char *l : {"Berg", "Cole", "Cole", "Dubois", "Zeta"}) many_data += record(l, "Anna").udate("01/01/24");
  return {
      {"empty file, equal keys in the input", "", {{"a.vcf", three}}, {"a.vcf"}},
      {"empty file, equal keys, --replace", "", {{"a.vcf", three}}, {"--replace", "a.vcf"}},
      {"no data file at all, --dry-run", "", {{"a.vcf", three}}, {"--dry-run", "a.vcf"}},
      {"existing records, keys met before, between and after", cole + smith + zed,
       {{"a.vcf", card("smith", "john", "1") + card("Aaron", "") + card("Dale", "Di") + card("Zz", "") +
                      card("SMITH", "JOHN", "2") + card("Cole", "Ann", "3")}},
       {"a.vcf"}},
      {"existing records, --replace", cole + smith + zed,
       {{"a.vcf", card("smith", "john", "1") + card("Aaron", "") + card("SMITH", "JOHN", "2") + card("Zed", "", "4")}},
       {"--replace", "a.vcf"}},
      {"existing records, --replace --dry-run", berg + smith,
       {{"a.vcf", card("Berg", "Anna", "1") + card("Adams", "Al")}},
       {"--replace", "--dry-run", "a.vcf"}},
      {"refusals and --rejects", berg, {{"a.vcf", refusing}}, {"--rejects", "rej.vcf", "a.vcf"}},
      {"refusals, --replace, --dry-run and --rejects", berg, {{"a.vcf", refusing}},
       {"--replace", "--dry-run", "--rejects", "rej.vcf", "a.vcf"}},
      {"refusals and --strict", berg, {{"a.vcf", refusing}}, {"--strict", "--rejects", "rej.vcf", "a.vcf"}},
      {"--strict with nothing refused", berg, {{"a.vcf", card("Adams", "Al") + card("Berg", "Anna")}},
       {"--strict", "a.vcf"}},
      {"only kept: the file is not written", berg, {{"a.vcf", card("BERG", "anna")}}, {"a.vcf"}},
      {"two CSV files, equal keys across them", cole, {{"one.csv", csv1}, {"two.csv", csv2}},
       {"--format", "csv", "one.csv", "two.csv"}},
      {"two CSV files, --replace", cole, {{"one.csv", csv1}, {"two.csv", csv2}},
       {"--format", "csv", "--replace", "one.csv", "two.csv"}},
      {"equal keys in the data file", smith + record("smith", "john").addr1("second") + zed,
       {{"a.vcf", card("Smith", "John", "1") + card("Adams", "")}},
       {"--replace", "a.vcf"}},
      {"a data file out of order, made elsewhere", zed + smith + berg + record("Adams") + smith,
       {{"a.vcf", card("Smith", "John", "1") + card("Adams", "", "2") + card("Moe", "") + card("Zzz", "") +
                      card("Aaa", "") + card("Berg", "Anna", "3") + card("Moe", "", "4")}},
       {"a.vcf"}},
      {"a data file out of order, --replace", zed + smith + berg + record("Adams") + smith,
       {{"a.vcf", card("Smith", "John", "1") + card("Adams", "", "2") + card("Moe", "") + card("Zzz", "") +
                      card("Aaa", "") + card("Berg", "Anna", "3") + card("Moe", "", "4")}},
       {"--replace", "a.vcf"}},
      {"a data file out of order: the last record decides first", record("Adams") + record("Cole") + record("Berg"),
       {{"a.vcf", card("Bz", "") + card("Berg", "", "1") + card("Cole", "", "2") + card("Ab", "")}},
       {"a.vcf"}},
      {"accents, a company, cases", record("M\x81ller", "Anna") + record("*Northwest", "ern Supply"),
       {{"a.vcf", card("M\xC3\x9C" "ller", "Anna") + card("m\xC3\xBCller", "anna", "1") + card("M\xC3\xBCller", "Anna", "2") +
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:Northwestern Supply\r\nORG:Northwestern Supply\r\n"
                      "END:VCARD\r\n"}},
       {"--replace", "a.vcf"}},
      {"many cards from a small pool of names", many_data, {{"a.vcf", many}}, {"a.vcf"}},
      {"many cards from a small pool of names, --replace", many_data, {{"a.vcf", many}}, {"--replace", "a.vcf"}},
  };
}

// Bytes as one line of text: printable ASCII as it is, the rest as \xNN.
std::string escaped(const std::string &s) {
  std::string e;
  for (unsigned char c : s) {
    char b[8];
    if (c == '\\') e += "\\\\";
    else if (c >= 0x20 && c <= 0x7E) e += char(c);
    else std::snprintf(b, sizeof b, "\\x%02X", c), e += b;
  }
  return e;
}

// What one row gives: the exit status, the report, the messages, the rejects file and the
// data file, one record a line.
std::string outcome(const std::string &tool, const row &r, const run_opts &o = {}) {
  temp_dir d;
  if (!r.data.empty()) write_file(d.file("rostra.dbf"), r.data);
  for (const auto &in : r.inputs) write_file(d.file(in.first), in.second);
  std::vector<std::string> argv{tool, "import"};
  bool format_given = false;
  for (const auto &a : r.args) format_given = format_given || a == "--format";
  if (!format_given) argv.insert(argv.end(), {"--format", "vcard"});
  argv.insert(argv.end(), r.args.begin(), r.args.end());
  tool_result res = run_cmd(argv, d.path, o);
  std::string s = "== " + r.name + "\nexit " + std::to_string(res.code) + "\n-- stdout\n";
  s += res.out + "-- stderr\n" + res.err + "-- rejects\n" + escaped(read_file(d.file("rej.vcf"))) + "\n-- data\n";
  std::string data = read_file(d.file("rostra.dbf"));
  for (std::size_t i = 0; i < data.size(); i += RECLEN) s += escaped(data.substr(i, RECLEN)) + "\n";
  return s;
}

const std::string table_path = std::string(ROSTRA_TOOL_TESTS_DIR) + "/import_table.txt";

}  // namespace

TEST(ToolImportTable, EveryDecisionAsOneRecordAfterAnotherGaveIt) {
  if (const char *tool = std::getenv("ROSTRA_IMPORT_TABLE_RECORD")) {
    std::string all;
    for (const auto &r : rows()) all += outcome(tool, r);
    write_file(table_path, all);
    GTEST_SKIP() << "recorded " << table_path << " from " << tool;
  }
  // The recorded rows, each from its "== name" line to the next.
  const std::string expected = read_file(table_path);
  ASSERT_FALSE(expected.empty()) << table_path;
  std::vector<std::string> blocks;
  for (std::size_t at = 0; at < expected.size();) {
    std::size_t next = expected.find("\n== ", at);
    next = next == std::string::npos ? expected.size() : next + 1;
    blocks.push_back(expected.substr(at, next - at));
    at = next;
  }
  const std::vector<row> table = rows();
  ASSERT_EQ(blocks.size(), table.size()) << table_path;
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(outcome(ROSTRA_TOOL_BIN, table[i]), blocks[i]);
}

// A file read in parts side by side decides as one reading of it: every row, and files cut
// where a part cannot end (inside a card, after a soft line break, beside an inline AGENT
// or an END:VCARD with characters after it), with the parts as
// small as they go (a card each) and a few cards long.
TEST(ToolImportTable, AFileReadInPartsDecidesAsOneReading) {
  std::vector<row> table = rows();
  std::string odd;  // more left-out names than the note tells apart, some of them after a cut
  for (int i = 0; i < 110; ++i) odd += card("Odd" + std::to_string(i), "X").insert(13, "X-ODD-" + std::to_string(i) + ":1\r\n");
  table.push_back({"a card inside a card, a soft line break before a card", "",
                   {{"a.vcf", card("Berg", "Anna") +
                                  "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Out;Er\r\nAGENT:\r\nBEGIN:VCARD\r\nN:In;Ner\r\nEND:VCARD\r\n"
                                  "TEL:1\r\nEND:VCARD\r\n" + card("Cole", "Ann") +
                                  "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Soft;Ly\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=\r\nEND:VCARD\r\n"
                                  "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Next;One\r\nEND:VCARD\r\n" + card("Zed", "Z") +
                                  "X;ENCODING=QUOTED-PRINTABLE:a=\r\n" + card("After", "Soft")}},
                   {"--rejects", "rej.vcf", "a.vcf"}});
  table.push_back({"an inline AGENT:BEGIN:VCARD, characters after END:VCARD", "",
                   {{"a.vcf", card("Berg", "Anna") + "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Out;Er;;;\r\nAGENT:BEGIN:VCARD\r\n"
                                  "N:In;Ner;;;\r\nEND:VCARD\r\nTEL:1\r\nEND:VCARD.\r\n" + card("Cole", "Ann") +
                                  "BEGIN:VCARD\r\nVERSION:3.0\r\nAGENT:BEGIN:VCARD\r\nNOTE:x\r\nEND:VCARD\r\nN:Out;Two;;;\r\n"
                                  "END:VCARD\r\n" + card("Zed", "Z")}},
                   {"--rejects", "rej.vcf", "a.vcf"}});
  table.push_back({"many left-out names", "", {{"a.vcf", odd}}, {"a.vcf"}});
  table.push_back({"a card cut short at the end", "", {{"a.vcf", card("Berg", "Anna") + card("Cole", "Ann") + "BEGIN:VCARD\r\nN:Cut;Short\r\n"}},
                   {"--rejects", "rej.vcf", "a.vcf"}});
  for (const char *bytes : {"1", "150"}) {
    run_opts parts;
    parts.env = {std::string("ROSTRA_TOOL_PART_BYTES=") + bytes};
    for (const auto &r : table) EXPECT_EQ(outcome(ROSTRA_TOOL_BIN, r, parts), outcome(ROSTRA_TOOL_BIN, r)) << "parts of " << bytes;
  }
}
