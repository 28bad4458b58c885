// Import runs as a user has them with other programs' files: the report names every value
// stored in another form, a directory with one bad file still brings in the others, two
// different people of one name in one run (and two whose records come out alike), every
// outcome told in the order read, and an export into a vdir whose parents are missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tool_run.h"

namespace {

std::string card_text(const std::string &body) { return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n"; }

}  // namespace

// Values stored shortened or transliterated, and a phone left out, each named on its own
// report line; --strict refuses them as before and imports nothing.
TEST(ToolImportRun, StoredAsLinesAndStrict) {
  temp_dir d;
  write_file(d.file("in.vcf"), card_text("N:Featherstonehaugh;Hugh;;;\r\nTEL:ask Jenny for Lisa's number\r\n") +
                                   card_text("N:O\xE2\x80\x99" "Brien;Ann;;;\r\nADR:;;1200 Northwest Front Avenue;;;;\r\n"));
  tool_result strict = run_tool({"import", "--format", "vcard", "--strict", "in.vcf"}, d.path);
  EXPECT_EQ(strict.code, 1);
  EXPECT_NE(strict.err.find("refused: in.vcf line 1: lname: \"Featherstonehaugh\" is 17 characters"), std::string::npos)
      << strict.err;
  EXPECT_NE(strict.err.find("refused: in.vcf line 6: lname: \"O\xE2\x80\x99" "Brien\" would be stored as \"O'Brien\""),
            std::string::npos) << strict.err;

  tool_result r = run_tool({"import", "--format", "vcard", "in.vcf"}, d.path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "stored as: Feathersto, Hugh (in.vcf line 1): lname \"Featherstonehaugh\" as \"Feathersto\" (shortened)\n"
            "left out: Feathersto, Hugh (in.vcf line 1): phone \"ask Jenny for Lisa's number\" (no number that fits the 14 characters)\n"
            "stored as: O'Brien, Ann (in.vcf line 6): lname \"O\xE2\x80\x99" "Brien\" as \"O'Brien\" (transliterated)\n"
            "stored as: O'Brien, Ann (in.vcf line 6): addr1 \"1200 Northwest Front Avenue\" as \"1200 Northwest Front Ave\" "
            "(shortened)\n"
            "2 added, 0 replaced, 0 kept, 0 refused\n");
}

// A directory of cards with one file that is no text: the others come in and are saved, the
// bad one is named, exit status 2. A file named on its own still stops the import.
TEST(ToolImportRun, DirectoryWithOneBadFile) {
  temp_dir d;
  ASSERT_EQ(mkdir(d.file("cards").c_str(), 0700), 0);
  write_file(d.file("cards/a.vcf"), card_text("N:Berg;Anna;;;\r\n"));
  write_file(d.file("cards/b.vcf"), std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10));
  write_file(d.file("cards/c.vcf"), card_text("N:Cole;Ed;;;\r\n"));
  tool_result r = run_tool({"import", "--format", "vcard", "cards"}, d.path);
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("not read: cards/b.vcf line 1: binary data (a NUL byte); not a text file"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "2 added, 0 replaced, 0 kept, 0 refused\n1 file(s) of a directory could not be read\n");
  EXPECT_EQ(read_file(d.file("rostra.dbf")), record("Berg", "Anna").phone(phone_template) +
                                                 record("Cole", "Ed").phone(phone_template));
  r = run_tool({"import", "--format", "vcard", "cards/b.vcf"}, d.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("nothing was imported"), std::string::npos) << r.err;
}

// Two different people of one name in one run: the second is refused into the rejects file
// (exit 2); the same person twice, or once more into a book that has them, is kept.
TEST(ToolImportRun, OneNameTwiceInARun) {
  temp_dir d;
  const std::string first = card_text("N:Smith;John;;;\r\nTEL:555-0100\r\n"), other = card_text("N:SMITH;john;;;\r\nTEL:555-0199\r\n");
  write_file(d.file("a.vcf"), first + first);
  write_file(d.file("b.vcf"), other);
  tool_result r = run_tool({"import", "--format", "vcard", "--rejects", "rej.vcf", "a.vcf", "b.vcf"}, d.path);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("kept: Smith, John (a.vcf line 6): the same record came in from a.vcf line 1"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("refused: b.vcf line 1: a different record of the same name came in from a.vcf line 1 in this run"),
            std::string::npos) << r.err;
  EXPECT_EQ(read_file(d.file("rej.vcf")), other);
  EXPECT_NE(r.out.find("1 added, 0 replaced, 1 kept, 1 refused"), std::string::npos) << r.out;
  r = run_tool({"import", "--format", "vcard", "a.vcf"}, d.path);  // into the book that has him
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("0 added, 0 replaced, 2 kept, 0 refused"), std::string::npos) << r.out;
}

// Two cards or rows of one name in one run whose stored records come out alike: the same
// person met again is kept; another person (another middle name, another name before it was
// shortened, other values) is refused as a second person of that name, into the rejects
// file, exit 2.
TEST(ToolImportRun, PeopleOfOneNameToldApart) {
  const std::string csv_head = "First Name,Middle Name,Last Name,E-mail Address,Mobile Phone\r\n";
  struct { const char *shape, *format; std::string first, second; bool same; } rows[] = {
      {"the same person again, another UID and change date", "vcard",
       card_text("N:Weber;Max;Alexander;;\r\nTEL:+49 30 1234567\r\nUID:a-1\r\nREV:20240101T000000Z\r\n"),
       card_text("UID:b-2\r\nN:Weber;Max;Alexander;;\r\nTEL:+49 30 1234567\r\nREV:20250505T000000Z\r\n"), true},
      {"another middle name", "vcard", card_text("N:Weber;Max;Alexander;;\r\nTEL:+49 30 1234567\r\n"),
       card_text("N:Weber;Max;Johannes;;\r\nTEL:+49 30 1234567\r\n"), false},
      {"another name before it was shortened", "vcard", card_text("N:Featherstonehaugh;Ewa;;;\r\n"),
       card_text("N:Featherstonhaugh;Ewa;;;\r\n"), false},
      {"another street past what the field holds", "vcard",
       card_text("N:Hall;Peter;;;\r\nADR:;;Storgata 5 bakgaarden oppgang B;Oslo;;0155;\r\n"),
       card_text("N:Hall;Peter;;;\r\nADR:;;Storgata 5 bakgaarden oppgang C;Oslo;;0155;\r\n"), false},
      {"another e-mail address, a value the record has no field for", "vcard",
       card_text("N:Smith;John;;;\r\nEMAIL:john@example.org\r\n"), card_text("N:Smith;John;;;\r\nEMAIL:js@example.net\r\n"),
       false},
      {"the same row again", "csv", "Max,Alexander,Weber,max@example.org,+49 30 1234567\r\n",
       "Max,Alexander,Weber,max@example.org,+49 30 1234567\r\n", true},
      {"another middle name in a column the record leaves out", "csv", "Max,Alexander,Weber,,+49 30 1234567\r\n",
       "Max,Johannes,Weber,,+49 30 1234567\r\n", false},
  };
  for (const auto &r : rows) {
    temp_dir d;
    const bool csv = std::string(r.format) == "csv";
    const std::string in = csv ? "in.csv" : "in.vcf";
    write_file(d.file(in), (csv ? csv_head : "") + r.first + r.second);
    tool_result t = run_tool({"import", "--format", r.format, "--rejects", "rej", in}, d.path);
    EXPECT_EQ(t.code, r.same ? 0 : 2) << r.shape << ": " << t.err;
    if (r.same) {
      EXPECT_NE(t.out.find("the same record came in from " + in + " line"), std::string::npos) << r.shape << ": " << t.out;
      EXPECT_NE(t.out.find("1 added, 0 replaced, 1 kept, 0 refused"), std::string::npos) << r.shape << ": " << t.out;
      EXPECT_EQ(read_file(d.file("rej")), "") << r.shape;
    } else {
      EXPECT_NE(t.err.find("a second person of the same name came in from " + in + " line"), std::string::npos)
          << r.shape << ": " << t.err;
      EXPECT_NE(t.out.find("1 added, 0 replaced, 0 kept, 1 refused"), std::string::npos) << r.shape << ": " << t.out;
      EXPECT_EQ(read_file(d.file("rej")), (csv ? csv_head : "") + r.second) << r.shape;
    }
    if (csv) continue;
    run_opts parts;  // read in parts side by side, a card each: the same decisions
    parts.env = {"ROSTRA_TOOL_PART_BYTES=1"};
    tool_result p = run_cmd({ROSTRA_TOOL_BIN, "import", "--format", "vcard", "--dry-run", "--data", "new.dbf", in}, d.path, parts);
    tool_result one = run_tool({"import", "--format", "vcard", "--dry-run", "--data", "new.dbf", in}, d.path);
    EXPECT_EQ(p.out + p.err, one.out + one.err) << r.shape;
    EXPECT_NE(one.out.find(r.same ? "1 kept, 0 refused" : "0 kept, 1 refused"), std::string::npos) << r.shape << one.out;
  }
}

// One run with every outcome among its cards: the report tells each in the order read, a
// card once more naming the earlier one, whether the file is read as one or in parts.
TEST(ToolImportRun, ReportInTheOrderRead) {
  const std::string long_name = card_text("N:Featherstonehaugh;Hugh;;;\r\n");
  const std::string smith = card_text("N:Smith;John;;;\r\nTEL:555-0199\r\n");
  const std::string in = long_name + smith + long_name + card_text("N:Berg;Anna;;;\r\n") + smith;
  const std::string head =
      "stored as: Feathersto, Hugh (in.vcf line 1): lname \"Featherstonehaugh\" as \"Feathersto\" (shortened)\n";
  const std::string tail = "kept: Feathersto, Hugh (in.vcf line 10): the same record came in from in.vcf line 1\n"
                           "kept: Smith, John (in.vcf line 18): the same record came in from in.vcf line 5\n";
  struct row {
    const char *replace, *smith_line, *counts;
  } rows[] = {
      {"", "kept: Smith, John (in.vcf line 5): the name is in the file already; --replace replaces it\n",
       "2 added, 0 replaced, 3 kept, 0 refused\n"},
      {"--replace", "replaced: Smith, John (in.vcf line 5)\n", "2 added, 1 replaced, 2 kept, 0 refused\n"},
  };
  for (const row &w : rows)
    for (const char *parts : {"", "64"}) {
      SCOPED_TRACE(std::string(w.replace) + " parts " + parts);
      temp_dir d;
      write_file(d.file("rostra.dbf"), record("Smith", "John").phone("555-0100"));
      write_file(d.file("in.vcf"), in);
      run_opts o;
      if (*parts) o.env = {std::string("ROSTRA_TOOL_PART_BYTES=") + parts};
      std::vector<std::string> argv{ROSTRA_TOOL_BIN, "import", "--format", "vcard", "in.vcf"};
      if (*w.replace) argv.insert(argv.begin() + 4, w.replace);
      tool_result r = run_cmd(argv, d.path, o);
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, head + w.smith_line + tail + w.counts);
    }
}

// An export into a vdir whose parent directories are missing makes them.
TEST(ToolImportRun, VdirExportMakesMissingParents) {
  temp_dir d;
  write_file(d.file("rostra.dbf"), record("Berg", "Anna").phone(phone_template));
  tool_result r = run_tool({"export", "--format", "vdir", "a/b/book"}, d.path);
  EXPECT_EQ(r.code, 0) << r.err;
  struct stat st;
  EXPECT_EQ(stat(d.file("a/b/book").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}
