// rostra-tool as a user runs it: export and import give the same file back, the import's
// rules and refusals, the lock of a running program, look-up, and the exit codes.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "tool.h"
#include "tool_run.h"

namespace {

// Records the forms can make: printable ASCII, blank-padded, names not both blank, in the
// programs' order with no two equal keys. Hand-picked corners first, then random ones.
std::string form_records() {
  std::vector<std::string> recs = {
      rec("ADAMS", "Ann", "(   )___-____ ", "A,B", "1 Main St; Apt 2", "Springfield 12345", "", "03/15/24"),
      rec("BAKER, JR", "Bob \"B\"", "(212)555-1234", "\\;", "   lead", "", "Canada", "12/31/99"),
      rec("CHAN", "", "              ", "", "", "", "", "hello!"),  // blank phone, free-text date
      rec("", "Zed", "(   )555-9876 ", "", std::string(25, 'a'), "b\\,;b\\,;b\\,;b\\,;b\\,;b\\,;", std::string(20, 'c'),
          "02/30/24"),  // every field full, escapes that fold, a date that is no day
      rec("DOE", "Jane", "(   )___-____ ", "", "", "", "", "        "),
      rec("  LEAD", " x ", "  ", ",,,", "\\", ";", ",", "1/2/3"),
  };
  std::mt19937 gen(1234);
  std::uniform_int_distribution<int> ch(0x20, 0x7E), len(0, 25), coin(0, 3);
  for (int i = 0; i < 300; ++i) {
    auto text = [&](int w) {
      std::string s;
      int n = coin(gen) == 0 ? 0 : std::min(w, len(gen));
      for (int j = 0; j < n; ++j) s += coin(gen) == 0 ? ' ' : char(ch(gen));
      return s;
    };
    std::string phone = coin(gen) ? text(14) : "(   )___-____ ";
    recs.push_back(rec(text(10), text(15), phone, text(3), text(25), text(25), text(20), text(8)));
  }
  static const char blanks[] = "                         ";
  recs.erase(std::remove_if(recs.begin(), recs.end(), [](const std::string &r) { return qkeycomp(r.data(), blanks) == 0; }),
             recs.end());
  auto less = [](const std::string &a, const std::string &b) { return qkeycomp(a.data(), b.data()) < 0; };
  std::stable_sort(recs.begin(), recs.end(), less);
  recs.erase(std::unique(recs.begin(), recs.end(),
                         [](const std::string &a, const std::string &b) { return qkeycomp(a.data(), b.data()) == 0; }),
             recs.end());
  std::string all;
  for (const auto &r : recs) all += r;
  return all;
}

// Lines of a vCard export, unfolded, checked for the octet limit and CR LF on the way.
std::vector<std::string> unfolded_lines(const std::string &text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    EXPECT_NE(end, std::string::npos) << "line without CR LF at octet " << pos;
    if (end == std::string::npos) break;
    std::string line = text.substr(pos, end - pos);
    EXPECT_LE(line.size(), 75u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    if (!line.empty() && line[0] == ' ') {
      EXPECT_FALSE(out.empty());
      if (!out.empty()) out.back() += line.substr(1);
    } else {
      out.push_back(line);
    }
    pos = end + 2;
  }
  return out;
}

// Counts the components of a structured value; fails on a backslash that escapes nothing
// a vCard may escape.
std::size_t components(const std::string &value) {
  std::size_t n = 1;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\') {
      EXPECT_NE(std::string("\\,;n").find(value[i + 1]), std::string::npos) << value;
      ++i;
    } else if (value[i] == ';') {
      ++n;
    }
  }
  return n;
}

}  // namespace

// Export, then import into a file that does not exist yet: the same bytes, in both formats.
TEST(tool_round_trip, export_then_import_gives_the_same_file) {
  scratch d;
  std::string data = form_records();
  ASSERT_GT(data.size(), 200u * RECLEN);
  spit(d.file("rostra.dbf"), data);
  for (const char *format : {"vcard", "csv"}) {
    tool_result ex = run_tool({"export", "--format", format}, d.path);
    ASSERT_EQ(ex.code, 0) << ex.err;
    EXPECT_EQ(ex.err, "");
    spit(d.file("out"), ex.out);
    std::string target = std::string("new-") + format + ".dbf";
    tool_result im = run_tool({"import", "--format", format, "--data", target, "out"}, d.path);
    ASSERT_EQ(im.code, 0) << im.err;
    EXPECT_EQ(slurp(d.file(target)) == data, true) << format;
    EXPECT_NE(im.out.find(std::to_string(data.size() / RECLEN) + " added, 0 replaced, 0 kept"), std::string::npos);
  }
}

// No vCard parser is installed here: a structural check of every card instead.
TEST(tool_round_trip, vcard_export_is_well_formed) {
  scratch d;
  std::string data = form_records();
  spit(d.file("rostra.dbf"), data);
  tool_result ex = run_tool({"export", "--format", "vcard"}, d.path);
  ASSERT_EQ(ex.code, 0);
  std::vector<std::string> lines = unfolded_lines(ex.out);
  std::size_t cards = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i], "BEGIN:VCARD");
    ASSERT_EQ(lines[++i], "VERSION:4.0");
    int fn = 0, n = 0;
    for (++i; i < lines.size() && lines[i] != "END:VCARD"; ++i) {
      const std::string &l = lines[i];
      std::size_t colon = l.find(':');
      ASSERT_NE(colon, std::string::npos) << l;
      std::string name = l.substr(0, colon), value = l.substr(colon + 1);
      ASSERT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ-;=text"), std::string::npos) << l;
      std::size_t parts = components(value);
      n += name == "N";
      fn += name == "FN";
      std::size_t want = name == "N" ? 5 : name == "ADR" ? 7 : 1;
      EXPECT_EQ(parts, want) << l;
      if (name == "REV") {
        EXPECT_TRUE(value.size() == 15 && value[8] == 'T') << l;
      }
    }
    ASSERT_LT(i, lines.size()) << "card without END:VCARD";
    EXPECT_EQ(fn, 1);
    EXPECT_EQ(n, 1);
    ++cards;
  }
  EXPECT_EQ(cards, data.size() / RECLEN);
}

// An existing name (case ignored) is kept and reported, or replaced with --replace; a dry
// run reports the same and leaves the file alone.
TEST(tool_import, existing_names_kept_or_replaced) {
  scratch d;
  std::string old = rec("SMITH", "JOHN", "(555)111-1111") + rec("WEST", "AL");
  spit(d.file("rostra.dbf"), old);
  spit(d.file("in.csv"), "Last name,First name,Phone\r\nsmith,john,(555)222-2222\r\nJONES,AMY,\r\n");

  tool_result dry = run_tool({"import", "--format", "csv", "--replace", "--dry-run", "in.csv"}, d.path);
  EXPECT_EQ(dry.code, 0);
  EXPECT_NE(dry.out.find("replaced: smith, john (in.csv line 2)"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("dry run: 1 added, 1 replaced, 0 kept"), std::string::npos) << dry.out;
  EXPECT_EQ(slurp(d.file("rostra.dbf")), old);

  tool_result keep = run_tool({"import", "--format", "csv", "in.csv"}, d.path);
  EXPECT_EQ(keep.code, 0) << keep.err;
  EXPECT_NE(keep.out.find("kept: smith, john (in.csv line 2)"), std::string::npos) << keep.out;
  std::string jones = rec("JONES", "AMY", "", "", "", "", "", "");
  EXPECT_EQ(slurp(d.file("rostra.dbf")), jones + old.substr(0, RECLEN) + old.substr(RECLEN));

  tool_result repl = run_tool({"import", "--format", "csv", "--replace", "in.csv"}, d.path);
  EXPECT_EQ(repl.code, 0) << repl.err;
  EXPECT_EQ(slurp(d.file("rostra.dbf")),
            jones + rec("smith", "john", "(555)222-2222", "", "", "", "", "") + old.substr(RECLEN));
}

// Input that cannot be stored as it is: an error naming the line, nothing imported, the
// data file as it was and no new file beside it.
TEST(tool_import, refused_inputs_leave_the_data_file_alone) {
  const std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\nN:GOOD;One;;;\r\nEND:VCARD\r\n";
  struct { const char *format; std::string input; const char *error; } cases[] = {
      {"csv", "Last name\r\nABCDEFGHIJK\r\n", "in line 2, lname: \"ABCDEFGHIJK\" is 11 characters; the field holds 10"},
      {"vcard", card + "BEGIN:VCARD\r\nN:M\xC3\xBCller;;;;\r\nEND:VCARD\r\n", "in line 6, lname: character U+00FC"},
      {"vcard", card + "BEGIN:VCARD\r\nN:X;Tab\\there;;;\r\nTEL:1\t2\r\nEND:VCARD\r\n", "in line 7, phone: character U+0009"},
      {"vcard", card + "BEGIN:VCARD\r\nVERSION:4.0\r\nN:CUT;", "in line 5: the card begun here has no END:VCARD"},
      {"csv", "Last name\r\n\"CUT", "in line 2: a quoted value begun here is not closed"},
      {"csv", "Last name\r\nM\xFCller\r\n", "in line 2, column 2: byte FCh is not UTF-8"},
      {"vcard", card + std::string(20000, 'a') + "\r\n", "in line 5: longer than 10000 octets"},
      {"vcard", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), "in line 1: binary data"},
      {"csv", "\xFF\xFE" "L\0a\0", "in line 1: UTF-16 text"},
      {"vcard", card + "N:LOOSE;;;;\r\n", "in line 5: N outside a card"},
  };
  for (const auto &c : cases) {
    scratch d;
    std::string old = rec("SMITH", "JOHN");
    spit(d.file("rostra.dbf"), old);
    spit(d.file("in"), c.input);
    tool_result r = run_tool({"import", "--format", c.format, "in"}, d.path);
    EXPECT_EQ(r.code, 3) << c.error;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was imported"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(d.file("rostra.dbf")), old);
    EXPECT_EQ(std::system(("test $(ls -A " + d.path + " | wc -l) -eq 2").c_str()), 0) << "a file was left beside it";
  }
}

// A running program holds the data file's lock: the import refuses and changes nothing.
TEST(tool_import, refuses_while_another_program_holds_the_file) {
  scratch d;
  std::string old = rec("SMITH", "JOHN");
  spit(d.file("rostra.dbf"), old);
  spit(d.file("in.csv"), "Last name\r\nJONES\r\n");
  int fd = ::open(d.file("rostra.dbf").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  tool_result r = run_tool({"import", "--format", "csv", "in.csv"}, d.path);
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find("rostra.dbf is in use by another program"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(d.file("rostra.dbf")), old);
  ::close(fd);
  r = run_tool({"import", "--format", "csv", "in.csv"}, d.path);  // free again: it goes in
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(slurp(d.file("rostra.dbf")), rec("JONES", "", "(   )___-____ ", "", "", "", "", "") + old);
}

TEST(tool_query, names_and_phone_numbers) {
  scratch d;
  spit(d.file("rostra.dbf"), rec("SMITH", "John", "(212)555-1234", "F", "1 Main St") + rec("SMITHSON", "Ann") +
                                 rec("LEE", "Amy", "(   )555-9876 "));
  struct { std::vector<std::string> args; int code; const char *out; } cases[] = {
      {{"query", "smith"}, 0, "SMITH\tJohn\tF\t(212)555-1234\t1 Main St\t\t\t03/15/24\nSMITHSON\tAnn\t\t\t\t\t\t03/15/24\n"},
      {{"query", "john smith"}, 0, "SMITH\tJohn\tF\t(212)555-1234\t1 Main St\t\t\t03/15/24\n"},
      {{"query", "--header", "AMY"}, 0, "lname\tfname\tcateg\tphone\taddr1\taddr2\taddr3\tudate\nLEE\tAmy\t\t(   )555-9876\t\t\t\t03/15/24\n"},
      {{"query", "--phone", "212 555 1234"}, 0, "SMITH\tJohn\tF\t(212)555-1234\t1 Main St\t\t\t03/15/24\n"},
      {{"query", "--phone", "+1 (718) 555-9876"}, 0, "LEE\tAmy\t\t(   )555-9876\t\t\t\t03/15/24\n"},
      {{"query", "--phone", "555-1234"}, 0, "SMITH\tJohn\tF\t(212)555-1234\t1 Main St\t\t\t03/15/24\n"},
      {{"query", "--phone", "1234"}, 1, ""},
      {{"query", "nobody"}, 1, ""},
      {{"query", "--phone", "none"}, 2, ""},
      {{"query"}, 2, ""},
      {{"query", "x", "missing.dbf"}, 3, ""},
  };
  for (const auto &c : cases) {
    tool_result r = run_tool(c.args, d.path);
    EXPECT_EQ(r.code, c.code) << c.args.back() << r.err;
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
}

TEST(tool_usage, help_version_and_exit_codes) {
  scratch d;
  struct { std::vector<std::string> args; int code; const char *text; } cases[] = {
      {{"--help"}, 0, "Usage: rostra-tool export"},
      {{"import", "--help"}, 0, "Usage: rostra-tool export"},
      {{"--version"}, 0, "rostra-tool "},
      {{}, 2, "no command given"},
      {{"frob"}, 2, "unknown command frob"},
      {{"export"}, 2, "export needs --format vcard or --format csv"},
      {{"export", "--format=ldif"}, 2, "unknown format ldif"},
      {{"export", "--format", "csv", "--bogus"}, 2, "unknown option --bogus"},
      {{"import", "--format", "csv"}, 2, "import needs at least one FILE"},
      {{"export", "--format", "csv", std::string(41, 'f')}, 2, "longer than 40 characters"},
      {{"export", "--format", "csv", "missing.dbf"}, 3, "missing.dbf: No such file or directory"},
      {{"import", "--format", "csv", "missing.csv"}, 3, "missing.csv: No such file or directory"},
  };
  for (const auto &c : cases) {
    tool_result r = run_tool(c.args, d.path);
    EXPECT_EQ(r.code, c.code) << c.text;
    EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << r.out << r.err;
  }
}

// A data file that is not whole records is refused by the import (a save would drop the
// rest); export still writes the whole ones and says so.
TEST(tool_import, partial_last_record_is_not_saved_over) {
  scratch d;
  std::string odd = rec("SMITH", "JOHN") + "0123456789";
  spit(d.file("rostra.dbf"), odd);
  spit(d.file("in.csv"), "Last name\r\nJONES\r\n");
  tool_result r = run_tool({"import", "--format", "csv", "in.csv"}, d.path);
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find("ends in a partial record (10 bytes after record 1)"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(d.file("rostra.dbf")), odd);
}
