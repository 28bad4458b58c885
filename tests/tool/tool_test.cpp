// rostra-tool as a user runs it: export and import give the same file back (accented
// letters too), the import's rules, partial imports with the rejects file and the exit
// statuses, the lock of a running program, look-up, and the exit codes.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <set>

#include <algorithm>
#include <random>

#include "store.h"
#include "tool_run.h"

namespace {

// Records the forms can make, and the tool: printable ASCII and the letters and signs of
// code page 437 (80h-FFh), blank-padded, names not both blank, in the programs' order with
// no two equal keys. Hand-picked corners first, then random ones.
std::string form_records() {
  std::vector<std::string> recs = {
      record("ADAMS", "Ann").categ("A,B").phone(phone_template).addr1("1 Main St; Apt 2").addr2("Springfield 12345")
          .udate("03/15/24"),
      record("BAKER, JR", "Bob \"B\"").categ("\\;").phone("(212)555-1234").addr1("   lead").addr3("Canada")
          .udate("12/31/99"),
      record("CHAN").phone("              ").udate("hello!"),  // blank phone, free-text date
      // every field full, escapes that fold, a date that is no day
      record("", "Zed").phone("(   )555-9876 ").addr1(std::string(25, 'a')).addr2("b\\,;b\\,;b\\,;b\\,;b\\,;b\\,;")
          .addr3(std::string(20, 'c')).udate("02/30/24"),
      record("DOE", "Jane").phone(phone_template).udate("        "),
      record("  LEAD", " x ").categ(",,,").phone("  ").addr1("\\").addr2(";").addr3(",").udate("1/2/3"),
      record("M\x81ller", "J\x81rgen").categ("\x9C\xE1").phone("+49 30 1234567").addr1("Stra\xE1" "e 5")
          .addr2("\x8Fland").addr3("\xA5\x9D\xFF").udate("03/15/24"),
      record("*Northwest", "ern Supply").phone("(503)555-0188").addr1("1200 NW Front Ave").addr2("Portland OR 97209")
          .udate("03/15/24"),
  };
  std::mt19937 gen(1234);
  std::uniform_int_distribution<int> ch(0x20, 0x7E), high(0x80, 0xFF), len(0, 25), coin(0, 3);
  for (int i = 0; i < 300; ++i) {
    auto text = [&](int w) {
      std::string s;
      int n = coin(gen) == 0 ? 0 : std::min(w, len(gen));
      for (int j = 0; j < n; ++j) s += coin(gen) == 0 ? ' ' : coin(gen) == 0 ? char(high(gen)) : char(ch(gen));
      return s;
    };
    std::string phone = coin(gen) ? text(14) : phone_template;
    std::string last = text(10), first = text(15);
    recs.push_back(record(last, first).phone(phone).categ(text(3)).addr1(text(25)).addr2(text(25)).addr3(text(20))
                       .udate(text(8)));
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

}  // namespace

// Export, then import into a file that does not exist yet: the same bytes, in both formats.
TEST(ToolRoundTrip, ExportThenImportGivesTheSameFile) {
  temp_dir d;
  std::string data = form_records();
  ASSERT_GT(data.size(), 200u * RECLEN);
  write_file(d.file("rostra.dbf"), data);
  for (const char *format : {"vcard", "csv"}) {
    tool_result ex = run_tool({"export", "--format", format}, d.path);
    ASSERT_EQ(ex.code, 0) << ex.err;
    EXPECT_EQ(ex.err, "");
    EXPECT_NE(ex.out.find("M\xC3\xBCller"), std::string::npos);
    write_file(d.file("out"), ex.out);
    std::string target = std::string("new-") + format + ".dbf";
    tool_result im = run_tool({"import", "--format", format, "--data", target, "out"}, d.path);
    ASSERT_EQ(im.code, 0) << im.err;
    EXPECT_EQ(read_file(d.file(target)) == data, true) << format;
    EXPECT_EQ(im.out, std::to_string(data.size() / RECLEN) + " added, 0 replaced, 0 kept, 0 refused\n");
  }
}

// An existing name (case ignored) is kept and reported, or replaced with --replace; a dry
// run reports the same and leaves the file alone.
TEST(ToolImport, ExistingNamesKeptOrReplaced) {
  temp_dir d;
  std::string old = record("SMITH", "JOHN").phone("(555)111-1111").udate("03/15/24") +
                    record("WEST", "AL").phone(phone_template).udate("03/15/24");
  write_file(d.file("rostra.dbf"), old);
  write_file(d.file("in.csv"), "Last name,First name,Phone\r\nsmith,john,(555)222-2222\r\nJONES,AMY,\r\n");

  tool_result dry = run_tool({"import", "--format", "csv", "--replace", "--dry-run", "in.csv"}, d.path);
  EXPECT_EQ(dry.code, 0);
  EXPECT_NE(dry.out.find("replaced: smith, john (in.csv line 2)"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("dry run: 1 added, 1 replaced, 0 kept"), std::string::npos) << dry.out;
  EXPECT_EQ(read_file(d.file("rostra.dbf")), old);

  tool_result keep = run_tool({"import", "--format", "csv", "in.csv"}, d.path);
  EXPECT_EQ(keep.code, 0) << keep.err;
  EXPECT_NE(keep.out.find("kept: smith, john (in.csv line 2)"), std::string::npos) << keep.out;
  std::string jones = record("JONES", "AMY");  // an empty phone value: a blank phone
  EXPECT_EQ(read_file(d.file("rostra.dbf")), jones + old.substr(0, RECLEN) + old.substr(RECLEN));

  tool_result repl = run_tool({"import", "--format", "csv", "--replace", "in.csv"}, d.path);
  EXPECT_EQ(repl.code, 0) << repl.err;
  EXPECT_EQ(read_file(d.file("rostra.dbf")),
            jones + record("smith", "john").phone("(555)222-2222") + old.substr(RECLEN));
}

// Input that cannot be read at all: nothing imported, exit status 1, the data file as it
// was and no file beside it.
TEST(ToolImport, UnreadableInputsImportNothing) {
  const std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\nN:GOOD;One;;;\r\nEND:VCARD\r\n";
  struct { const char *format; std::string input; const char *error; } cases[] = {
      {"vcard", card + std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), "in line 5: binary data"},
      {"csv", "Email,Notes\r\nx@y,z\r\n", "in line 1: no column holds a person's name; the columns the tool does not know: \"Email\", \"Notes\""},
      {"csv", "Last name\r\n\"" + std::string(1100000, '\n'), "in line 2: a quoted value begun here runs over 1 MiB"},
  };
  for (const auto &c : cases) {
    temp_dir d;
    std::string old = record("SMITH", "JOHN").phone(phone_template).udate("03/15/24");
    write_file(d.file("rostra.dbf"), old);
    write_file(d.file("in"), c.input);
    tool_result r = run_tool({"import", "--format", c.format, "--rejects", "rej", "in"}, d.path);
    EXPECT_EQ(r.code, 1) << c.error;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was imported"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(d.file("rostra.dbf")), old);
    EXPECT_EQ(std::system(("test $(ls -A " + d.path + " | wc -l) -eq 2").c_str()), 0) << "a file was left beside it";
  }
}

// Some cards cannot be stored: the rest comes in (exit status 2), each refused one is named
// with its reason, and the rejects file holds them as they were, ready to be mended and
// imported again. --strict imports nothing (1); --dry-run saves nothing and writes no file.
TEST(ToolImport, PartialImportAndTheRejectsFile) {
  const std::string good = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Anna;;;\r\nTEL:+1 612-555-0147\r\nEND:VCARD\r\n";
  const std::string too_long = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nTEL:555-0100\r\nEND:VCARD\r\n";
  const std::string lacking = "BEGIN:VCARD\nVERSION:4.0\nN:\xE4\xBC\x8A\xE8\x97\xA4;Anton;;;\nFN:Anton\n  \xE4\xBC\x8A\xE8\x97\xA4\nEND:VCARD\n";
  const std::string cut = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Novak;Eva;;;\r\n";
  temp_dir d;
  std::string old = record("SMITH", "JOHN").phone(phone_template).udate("03/15/24");
  write_file(d.file("rostra.dbf"), old);
  write_file(d.file("in.vcf"), too_long + good + "\r\n" + lacking + cut);
  std::string berg = record("Berg", "Anna").phone("(612)555-0147");

  tool_result strict = run_tool({"import", "--format", "vcard", "--strict", "in.vcf"}, d.path);
  EXPECT_EQ(strict.code, 1);
  EXPECT_NE(strict.err.find("3 record(s) refused; with --strict nothing was imported"), std::string::npos) << strict.err;
  EXPECT_EQ(read_file(d.file("rostra.dbf")), old);

  tool_result dry = run_tool({"import", "--format", "vcard", "--dry-run", "--rejects", "rej.vcf", "in.vcf"}, d.path);
  EXPECT_EQ(dry.code, 2);
  EXPECT_NE(dry.out.find("dry run: 1 added, 0 replaced, 0 kept, 3 refused"), std::string::npos) << dry.out;
  EXPECT_EQ(read_file(d.file("rostra.dbf")), old);
  EXPECT_NE(access(d.file("rej.vcf").c_str(), F_OK), 0);

  tool_result r = run_tool({"import", "--format", "vcard", "--rejects", "rej.vcf", "in.vcf"}, d.path);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "rostra-tool: refused: in.vcf line 1: no name: N, FN and ORG are missing or empty\n"
            "rostra-tool: refused: in.vcf line 12: lname: character U+4F0A \"\xE4\xBC\x8A\" has no code page 437 form\n"
            "rostra-tool: refused: in.vcf line 18: the card begun here has no END:VCARD (file cut short?)\n");
  EXPECT_EQ(r.out, "1 added, 0 replaced, 0 kept, 3 refused\n3 refused record(s) written to rej.vcf\n");
  EXPECT_EQ(read_file(d.file("rostra.dbf")), berg + old);
  EXPECT_EQ(read_file(d.file("rej.vcf")), too_long + lacking + cut);

  // Without the option, the report alone names them; everything there: status 0.
  write_file(d.file("more.csv"), "Last name,First name\r\nLee,Amy\r\n\xE4\xBC\x8A,Hugh\r\n");
  r = run_tool({"import", "--format", "csv", "more.csv"}, d.path);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("refused: more.csv line 3: lname:"), std::string::npos) << r.err;
  r = run_tool({"import", "--format", "csv", "--rejects", "rej.csv", "more.csv"}, d.path);
  EXPECT_EQ(read_file(d.file("rej.csv")), "Last name,First name\r\n\xE4\xBC\x8A,Hugh\r\n");  // the header first
  write_file(d.file("fine.csv"), "Last name,First name\r\nWest,Al\r\n");
  r = run_tool({"import", "--format", "csv", "fine.csv"}, d.path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = run_tool({"import", "--format", "csv", "--rejects", "rostra.dbf", "fine.csv"}, d.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("is the data file or an input file"), std::string::npos) << r.err;
}

// Nothing of an input file reaches the terminal raw: column names, property names and
// values in the report are escaped.
TEST(ToolImport, HostileInputNeverReachesTheTerminal) {
  temp_dir d;
  const std::string evil = "\x1b]2;owned\x07\x1b[2J\xC2\x9B" "31m";
  write_file(d.file("in.csv"), "Last name," + evil + "\r\nSmith,x\r\n" + evil + "\r\nM\x9b" "ller,y\r\n");
  write_file(d.file("in.vcf"), "BEGIN:VCARD\r\nVERSION:" + evil + "\r\nN:A;B\r\nX-" + evil + ":1\r\nEND:VCARD\r\n" +
                                   evil + ":\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:" + evil + ";x\r\nEND:VCARD\r\n" +
                                   "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\x9b" "ller;x\r\nEND:VCARD\r\n");
  for (const char *format : {"csv", "vcard"}) {
    tool_result r = run_tool({"import", "--format", format, std::string("in.") + (format[0] == 'c' ? "csv" : "vcf")}, d.path);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\xC2\x9B"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x9b'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\\x1B]2;owned\\x07\\x1B[2J"), std::string::npos) << r.err;
  }
}

// A running program holds the data file's lock: the import refuses and changes nothing.
TEST(ToolImport, RefusesWhileAnotherProgramHoldsTheFile) {
  temp_dir d;
  std::string old = record("SMITH", "JOHN").phone(phone_template).udate("03/15/24");
  write_file(d.file("rostra.dbf"), old);
  write_file(d.file("in.csv"), "Last name\r\nJONES\r\n");
  int fd = ::open(d.file("rostra.dbf").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  tool_result r = run_tool({"import", "--format", "csv", "in.csv"}, d.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("rostra.dbf is in use by another program"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(d.file("rostra.dbf")), old);
  ::close(fd);
  r = run_tool({"import", "--format", "csv", "in.csv"}, d.path);  // free again: it goes in
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(d.file("rostra.dbf")), record("JONES").phone(phone_template) + old);
}

TEST(ToolQuery, NamesAndPhoneNumbers) {
  temp_dir d;
  write_file(d.file("rostra.dbf"),
             record("SMITH", "John").categ("F").phone("(212)555-1234").addr1("1 Main St").udate("03/15/24") +
                 record("SMITHSON", "Ann").phone(phone_template).udate("03/15/24") +
                 record("LEE", "Amy").phone("(   )555-9876 ").udate("03/15/24"));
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

TEST(ToolUsage, HelpVersionAndExitCodes) {
  temp_dir d;
  struct { std::vector<std::string> args; int code; const char *text; } cases[] = {
      {{"--help"}, 0, "Usage: rostra-tool export"},
      {{"import", "--help"}, 0, "Usage: rostra-tool export"},
      {{"--version"}, 0, "rostra-tool "},
      {{}, 2, "no command given"},
      {{"frob"}, 2, "unknown command frob"},
      {{"export"}, 2, "export needs --format vcard, csv or vdir"},
      {{"export", "--format=ldif"}, 2, "unknown format ldif"},
      {{"export", "--format", "csv", "--bogus"}, 2, "unknown option --bogus"},
      {{"import", "--format", "csv"}, 1, "import needs at least one FILE"},
      {{"import", "--format", "csv", "--encoding", "ebcdic", "x"}, 1, "unknown encoding ebcdic (utf-8, cp1250 to cp1258"},
      {{"import", "--format", "vcard", "--delimiter", ";", "x"}, 1, "--delimiter is for --format csv"},
      {{"export", "--format", "vdir"}, 2, "export --format vdir needs a directory"},
      {{"export", "--format", "csv", std::string(41, 'f')}, 2, "longer than 40 characters"},
      {{"export", "--format", "csv", "missing.dbf"}, 3, "missing.dbf: No such file or directory"},
      {{"import", "--format", "csv", "missing.csv"}, 1, "missing.csv: No such file or directory"},
  };
  for (const auto &c : cases) {
    tool_result r = run_tool(c.args, d.path);
    EXPECT_EQ(r.code, c.code) << c.text;
    EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << r.out << r.err;
  }
}

// A data file that is not whole records is refused by the import (a save would drop the
// rest); export still writes the whole ones and says so.
TEST(ToolImport, PartialLastRecordIsNotSavedOver) {
  temp_dir d;
  std::string odd = record("SMITH", "JOHN").phone(phone_template).udate("03/15/24") + "0123456789";
  write_file(d.file("rostra.dbf"), odd);
  write_file(d.file("in.csv"), "Last name\r\nJONES\r\n");
  tool_result r = run_tool({"import", "--format", "csv", "in.csv"}, d.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("ends in a partial record (10 bytes after record 1)"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(d.file("rostra.dbf")), odd);
}

namespace {
// Interrupted, hung up or told to end while it reads (its input a pipe that stays open),
// an import leaves no temporary file; what a killed one left goes with the next run, and
// the user's files of names like it stay.
std::set<std::string> names_in(const std::string &dir) {
  std::set<std::string> out;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
  closedir(d);
  return out;
}
}  // namespace

TEST(ToolImport, AnInterruptedImportLeavesNoTemporaryFile) {
  temp_dir d;
  const std::string old = record("SMITH", "JOHN");
  write_file(d.file("rostra.dbf"), old);
  ASSERT_EQ(mkfifo(d.file("in.vcf").c_str(), 0600), 0);
  // A name with no letter the code page has: refused into the rejects file.
  const std::string refused = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:\xe4\xbc\x8a\xe8\x97\xa4;;;;\r\nEND:VCARD\r\n";
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(sig);
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      if (chdir(d.path.c_str()) != 0 || null < 0) _exit(120);
      dup2(null, 1), dup2(null, 2);
      execl(ROSTRA_TOOL_BIN, ROSTRA_TOOL_BIN, "import", "--format", "vcard", "--rejects", "rej.vcf", "in.vcf", nullptr);
      _exit(127);
    }
    int w = open(d.file("in.vcf").c_str(), O_WRONLY);  // once the tool opens it: the rejects file is begun
    ASSERT_GE(w, 0);
    ASSERT_EQ(write(w, refused.data(), refused.size()), static_cast<ssize_t>(refused.size()));
    EXPECT_EQ(names_in(d.path).size(), 3u) << "a temporary rejects file beside the data file and the input";
    // Sent again until it ends: a sanitizer's runtime may hold a signal back until the
    // blocked read returns, and the read waits for more input.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 400 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i) {
      kill(pid, sig);
      usleep(25000);
    }
    if (ended == 0) kill(pid, SIGKILL), waitpid(pid, &status, 0);
    close(w);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(read_file(d.file("rostra.dbf")), old);
    if (sig != SIGKILL) { EXPECT_EQ(names_in(d.path), (std::set<std::string>{"in.vcf", "rostra.dbf"})); }
  }
  EXPECT_EQ(names_in(d.path).size(), 3u) << "the killed run's temporary file";
  const std::set<std::string> mine{".rej.vcf.backup", ".rej.vcf.rostra-Ab3dE5", "rej.vcf.Ab3dE5"};
  for (const auto &n : mine) write_file(d.file(n), "mine");
  unlink(d.file("in.vcf").c_str());
  write_file(d.file("in.vcf"), refused);
  tool_result r = run_tool({"import", "--format", "vcard", "--rejects", "rej.vcf", "in.vcf"}, d.path);
  EXPECT_EQ(r.code, 2) << r.err;
  std::set<std::string> want = mine;
  want.insert({"in.vcf", "rostra.dbf", "rej.vcf"});
  EXPECT_EQ(names_in(d.path), want);
  EXPECT_EQ(read_file(d.file("rej.vcf")), refused);
}
