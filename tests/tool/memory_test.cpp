// Import in bounded memory: input is read as a stream, so lines that hold nothing take no
// memory however many there are, and running out of memory ends the tool with a message,
// exit status 1 and the data file untouched.
#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Anna;;;\r\nEND:VCARD\r\n";

}  // namespace

TEST(ToolMemory, BlankLinesTakeNoMemory) {
  temp_dir d;
  write_file(d.file("small.vcf"), card);
  long base = run_tool({"import", "--format", "vcard", "--dry-run", "small.vcf"}, d.path).max_rss_kb;
  const std::string blank(std::size_t(2) << 20, '\n');  // two million empty lines
  write_file(d.file("big.csv"), "Last name,First name\r\n" + blank + "Berg,Anna\r\n");
  write_file(d.file("big.vcf"), blank + card + blank);
  for (const char *format : {"csv", "vcard"}) {
    tool_result r = run_tool({"import", "--format", format, "--dry-run", std::string("big.") + (format[0] == 'c' ? "csv" : "vcf")}, d.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("dry run: 1 added"), std::string::npos) << r.out;
    EXPECT_LT(r.max_rss_kb - base, 32 * 1024) << format << ": " << r.max_rss_kb << " KB against " << base << " KB";
  }
}

// The tool without sanitizers (their runtime cannot run under an address-space limit).
TEST(ToolMemory, RunningOutOfMemoryEndsWithAMessage) {
  temp_dir d;
  std::string old = record("SMITH", "JOHN");
  write_file(d.file("rostra.dbf"), old);
  write_file(d.file("small.vcf"), card);
  // A photo of 12 MiB folded as writers fold it: the card's lines and the unfolded value
  // both have to be held.
  std::string photo = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Big;Photo;;;\r\nPHOTO;ENCODING=b:";
  const std::string fold = "\r\n " + std::string(74, 'A');
  for (std::size_t n = 0; n < (std::size_t(12) << 20); n += 74) photo += fold;
  write_file(d.file("photo.vcf"), photo + "\r\nEND:VCARD\r\n");
  run_opts o;
  o.address_space_mb = 40;
  tool_result fits = run_cmd({ROSTRA_TOOL_PLAIN_BIN, "import", "--format", "vcard", "--dry-run", "small.vcf"}, d.path, o);
  ASSERT_EQ(fits.code, 0) << "the limit leaves room for a small import: " << fits.err;
  tool_result r = run_cmd({ROSTRA_TOOL_PLAIN_BIN, "import", "--format", "vcard", "--rejects", "rej", "photo.vcf"}, d.path, o);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "rostra-tool: out of memory; nothing was imported and rostra.dbf was not changed\n");
  EXPECT_EQ(read_file(d.file("rostra.dbf")), old);
  EXPECT_EQ(std::system(("test $(ls -A " + d.path + " | wc -l) -eq 3").c_str()), 0) << "a file was left beside it";
}
