// Files in the code pages beyond UTF-8, cp1252 and Latin-1: a name in each read into the
// right UTF-8 and stored letters, the names of the code pages, the advice for a file that is
// not UTF-8, and a localized Outlook export in a Windows code page.
#include <gtest/gtest.h>

#include "core/core.h"
#include "sample_read.h"
#include "tool_run.h"

// Each code page's bytes of a name, the UTF-8 they are, and what code page 437 stores (""
// where it has no form: Cyrillic is refused, by its first letter).
TEST(ToolCodePages, NamesDecodeAndStore) {
  struct { const char *enc, *bytes, *utf8, *stored; } cases[] = {
      {"windows-1250", "\x8Cwi\xB9tek \xAF\xF3\xB3w", "Świątek Żółw", "Swiatek Z\xA2lw"},
      {"iso-8859-2", "\xA6wi\xB1tek \xAF\xF3\xB3w", "Świątek Żółw", "Swiatek Z\xA2lw"},
      {"cp1251", "\xC8\xE2\xE0\xED\xEE\xE2", "Иванов", ""},
      {"KOI8-R", "\xE9\xD7\xC1\xCE\xCF\xD7", "Иванов", ""},
      {"windows-1254", "Y\xFDlmaz \xDE" "ahin", "Yılmaz Şahin", "Yilmaz Sahin"},
      {"cp1258", "Nguy\xEA\xDEn Th\xFD\xF5\xCCng", "Nguyễn Thường", "Nguyen Thuong"},  // tones as marks
      {"mac-roman", "M\x9F" "ller Fran\x8D" "ois", "Müller François", "M\x81ller Fran\x87ois"},
      {"latin9", "\xA4 \xBD" "uvre", "€ œuvre", ""},
  };
  for (const auto &c : cases) {
    encoding e = encoding::utf8;
    ASSERT_TRUE(encoding_named(c.enc, e)) << c.enc;
    ASSERT_EQ(encoding_unready(e), "") << c.enc;
    std::string utf8, bytes;
    ASSERT_TRUE(to_utf8(c.bytes, e, utf8, nullptr)) << c.enc;
    EXPECT_EQ(utf8, c.utf8) << c.enc;
    char32_t missing = 0;
    EXPECT_EQ(to_cp437(utf8, bytes, missing), *c.stored != 0) << c.enc;
    if (*c.stored) EXPECT_EQ(bytes, c.stored) << c.enc;
  }
  std::size_t bad = 9;
  encoding e = encoding::utf8;
  ASSERT_TRUE(encoding_named("cp1250", e));
  std::string out;
  EXPECT_FALSE(to_utf8("ab\x98", e, out, &bad));  // a byte the code page leaves undefined
  EXPECT_EQ(bad, 2u);
}

// Every spelling names its code page; names of none are refused.
TEST(ToolCodePages, Names) {
  struct { const char *name, *is; } cases[] = {
      {"UTF-8", "utf-8"},           {"utf8", "utf-8"},          {"Windows-1252", "cp1252"},
      {"ISO-8859-1", "latin1"},     {"us-ascii", "latin1"},     {"WINDOWS-1250", "cp1250"},
      {"cp1257", "cp1257"},         {"ISO_8859-2", "iso-8859-2"}, {"latin2", "iso-8859-2"},
      {"Latin5", "iso-8859-9"},     {"latin10", "iso-8859-16"}, {"iso8859-15", "iso-8859-15"},
      {"macintosh", "mac-roman"},   {"MacRoman", "mac-roman"},  {"koi8-r", "koi8-r"},
  };
  for (const auto &c : cases) {
    encoding e = encoding::utf8;
    ASSERT_TRUE(encoding_named(c.name, e)) << c.name;
    EXPECT_STREQ(encoding_name(e), c.is) << c.name;
  }
  for (const char *none : {"", "ebcdic", "iso-8859-12", "latin11", "windows-1249", "8859", "cp"}) {
    encoding e = encoding::utf8;
    EXPECT_FALSE(encoding_named(none, e)) << none;
  }
}

// A file that is not UTF-8 is refused with the code page its bytes suggest; a card names
// its own charset, in any of the code pages.
TEST(ToolCodePages, AdviceAndCharset) {
  struct { const char *what, *row, *advice; } cases[] = {
      {"Polish, cp1250", "\x8Cwi\xB9tek,Ma\xB3gorzata", "--encoding cp1250 reads"},
      {"Polish, iso-8859-2", "\xA6wi\xB1tek,Ma\xB3gorzata", "--encoding iso-8859-2 reads"},
      {"Russian, cp1251", "\xC8\xE2\xE0\xED\xEE\xE2,\xD1\xE5\xF0\xE3\xE5\xE9", "--encoding cp1251 reads"},
      {"Russian, koi8-r", "\xE9\xD7\xC1\xCE\xCF\xD7,\xF3\xC5\xD2\xC7\xC5\xCA", "--encoding koi8-r reads"},
      {"Russian in capitals, cp1251", "\xC8\xC2\xC0\xCD\xCE\xC2,\xD1\xC5\xD0\xC3\xC5\xC9", "--encoding cp1251 reads"},
      {"German, cp1252", "M\xFCller,J\xFCrgen", "--encoding cp1252 or latin1 reads"},
  };
  for (const auto &c : cases) {
    sample_result r = read_sample("csv", std::string("Last name,First name\r\n") + c.row + "\r\n");
    ASSERT_EQ(r.refused.size(), 1u) << c.what;
    EXPECT_NE(r.refused[0].find("is not UTF-8 text; " + std::string(c.advice) + " such files"), std::string::npos)
        << c.what << ": " << r.refused[0];
  }
  // Only the header has a letter that is not ASCII, and its letters read as well in cp1252;
  // the column name the table knows in cp1250 tells the code page.
  sample_result h = read_sample("csv", "Imi\xEA;Nazwisko\r\nJan;Kowalski\r\n");
  EXPECT_NE(h.error.find("is not UTF-8 text; --encoding cp1250 or iso-8859-2 reads such files"), std::string::npos)
      << h.error;
  read_opts cp1250;
  encoding_named("cp1250", cp1250.enc);
  sample_result r = read_sample("csv", "Last name\r\nab\x98\r\n", cp1250);
  ASSERT_EQ(r.refused.size(), 1u);
  EXPECT_NE(r.refused[0].find("byte \\x98 is not cp1250 text"), std::string::npos) << r.refused[0];

  r = read_sample("vcard",
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=windows-1250;ENCODING=QUOTED-PRINTABLE:=8Cwi=B9tek;Iga\r\n"
                  "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=KOI8-R:\xE9\xD7\xC1\xCE\xCF\xD7;Ivan\r\n"
                  "END:VCARD\r\n");
  ASSERT_EQ(r.kept.size(), 1u);
  EXPECT_EQ(r.kept[0].substr(0, 11), "Swiatek\tIga");
  ASSERT_EQ(r.refused.size(), 1u);
  EXPECT_NE(r.refused[0].find("U+0418 \"И\""), std::string::npos) << r.refused[0];
}

// Outlook in Polish Windows writes its ANSI code page (cp1250) with the list separator ';'.
TEST(ToolCodePages, PolishOutlookExport) {
  temp_dir d;
  write_file(d.file("kontakty.csv"),
             "\"Title\";\"First Name\";\"Middle Name\";\"Last Name\";\"Suffix\";\"Company\";\"Business City\";"
             "\"Mobile Phone\";\"E-mail Address\"\r\n"
             ";\"\xA3ukasz\";;\"W\xF3jcik\";;\"Huta Szk\xB3" "a\";\"\xA3\xF3" "d\x9F\";\"+48 600 100 200\";\"l@example.pl\"\r\n"
             ";\"Ma\xB3gorzata\";;\"\xAF\xF3\xB3kiewska\";;;\"Krak\xF3w\";\"601 100 200\";\r\n");
  tool_result r = run_tool({"import", "--format", "csv", "kontakty.csv"}, d.path);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--encoding cp1250 reads such files"), std::string::npos) << r.err;
  r = run_tool({"import", "--format", "csv", "--encoding", "windows-1250", "kontakty.csv"}, d.path);
  EXPECT_EQ(r.code, 0) << r.err;
  r = run_tool({"query", ""}, d.path);
  EXPECT_NE(r.out.find("W\xC3\xB3jcik\tLukasz\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("L\xC3\xB3" "dz"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Z\xC3\xB3lkiewska\tMalgorzata\t"), std::string::npos) << r.out;
}
