// The two formats' text rules in isolation: vCard escaping, splitting and folding, CSV
// quoting and reading, and the change date as a vCard REV.
#include <gtest/gtest.h>

#include "tool.h"

TEST(vcard_text, escaping_table) {
  struct { const char *value, *escaped; } cases[] = {
      {"plain text", "plain text"}, {"a,b", "a\\,b"},     {"a;b", "a\\;b"},         {"a\\b", "a\\\\b"},
      {"a\nb", "a\\nb"},            {"\\,", "\\\\\\,"},   {",;\\", "\\,\\;\\\\"},   {"", ""},
      {"x:y \"q\"", "x:y \"q\""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(vcard_escape(c.value), c.escaped) << c.value;
    EXPECT_EQ(vcard_unescape(c.escaped), c.value) << c.escaped;
  }
  // Read from other programs: \N is a line break too; any other escaped character is itself.
  EXPECT_EQ(vcard_unescape("a\\Nb"), "a\nb");
  EXPECT_EQ(vcard_unescape("a\\:b"), "a:b");
  EXPECT_EQ(vcard_unescape("end\\"), "end\\");
}

TEST(vcard_text, split_keeps_escaped_separators) {
  EXPECT_EQ(vcard_split("a\\;b;c", ';'), (std::vector<std::string>{"a\\;b", "c"}));
  EXPECT_EQ(vcard_split("\\\\;x", ';'), (std::vector<std::string>{"\\\\", "x"}));  // escaped backslash, then ;
  EXPECT_EQ(vcard_split(";;street;city;;;", ';').size(), 7u);
}

// Lines of at most 75 octets, continuations begun with one blank, UTF-8 never split,
// and unfolding gives the line back.
TEST(vcard_text, folding) {
  std::string accents = "N:x";  // 2-octet characters that straddle the 75-octet mark
  for (int i = 0; i < 60; ++i) accents += "\xC3\xA9";
  for (const std::string &line : {std::string(75, 'a'), std::string(76, 'b'), std::string(300, 'c'), accents}) {
    std::string folded = vcard_fold(line), unfolded;
    ASSERT_EQ(folded.substr(folded.size() - 2), "\r\n");
    std::size_t pos = 0;
    for (int n = 0; pos < folded.size(); ++n) {
      std::size_t end = folded.find("\r\n", pos);
      std::string part = folded.substr(pos, end - pos);
      EXPECT_LE(part.size(), 75u);
      if (n > 0) {
        ASSERT_EQ(part[0], ' ');
        part.erase(0, 1);
      }
      ASSERT_FALSE(!part.empty() && (static_cast<unsigned char>(part[0]) & 0xC0) == 0x80) << "split character";
      unfolded += part;
      pos = end + 2;
    }
    EXPECT_EQ(unfolded, line);
    EXPECT_EQ(folded.find("\r\n") == folded.size() - 2, line.size() <= 75);
  }
}

// Years 00-79 are 2000-2079, 80-99 are 1980-1999; only real days become a REV.
TEST(vcard_text, change_date_as_rev) {
  struct { const char *udate, *rev; } cases[] = {
      {"03/15/24", "20240315T000000"}, {"12/31/99", "19991231T000000"}, {"01/01/80", "19800101T000000"},
      {"12/31/79", "20791231T000000"}, {"02/29/24", "20240229T000000"}, {"02/29/00", "20000229T000000"},
      {"02/29/23", ""}, {"02/30/24", ""}, {"13/01/24", ""}, {"00/10/24", ""}, {"3/15/24 ", ""},
      {"        ", ""}, {"03-15-24", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(udate_to_rev(c.udate), c.rev) << c.udate;
}

TEST(csv_text, quoting_table) {
  struct { const char *value, *quoted; } cases[] = {
      {"plain", "plain"},         {"a,b", "\"a,b\""},       {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"  lead", "\"  lead\""},   {"", ""},                 {"a;b\\c", "a;b\\c"},
      {"(   )___-____", "(   )___-____"},
  };
  for (const auto &c : cases) EXPECT_EQ(csv_quote(c.value), c.quoted) << c.value;
}

static std::vector<in_line> lines_of(std::vector<std::string> texts) {
  std::vector<in_line> v;
  for (std::size_t i = 0; i < texts.size(); ++i) v.push_back({texts[i], int(i) + 1});
  return v;
}

// Each row's last name as read, or the problem it gives.
TEST(csv_text, reading_table) {
  struct { std::vector<std::string> rows; const char *lname, *error; } cases[] = {
      {{"plain"}, "plain", nullptr},
      {{"\"a,b\""}, "a,b", nullptr},
      {{"\"x\"\"y\""}, "x\"y", nullptr},
      {{"\"  lead\""}, "  lead", nullptr},
      {{"\"\""}, nullptr, "no last name and no first name"},
      {{"\"two", "lines\""}, nullptr, "cannot be stored"},  // a line break cannot be stored
      {{"\"open"}, nullptr, "not closed (file cut short?)"},
      {{"\"ab\"c"}, nullptr, "text after a closing quote"},
      {{"a,b"}, nullptr, "2 values; the header has 1"},
      {{"ELEVENCHARS"}, nullptr, "is 11 characters; the field holds 10"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> texts{"Last name"};
    texts.insert(texts.end(), c.rows.begin(), c.rows.end());
    std::vector<entry> out;
    problems pr;
    csv_read("t.csv", lines_of(texts), out, pr);
    if (c.lname) {
      ASSERT_EQ(out.size(), 1u) << c.rows[0];
      EXPECT_EQ(get_field(out[0].rec, F_LNAME), c.lname);
      EXPECT_TRUE(pr.errors.empty());
    } else {
      EXPECT_TRUE(out.empty()) << c.rows[0];
      ASSERT_EQ(pr.errors.size(), 1u) << c.rows[0];
      EXPECT_NE(pr.errors[0].find(c.error), std::string::npos) << pr.errors[0];
      EXPECT_NE(pr.errors[0].find("t.csv line 2"), std::string::npos) << pr.errors[0];
    }
  }
}

// Columns are found by name in any order; missing ones give blanks and the phone template.
TEST(csv_text, columns_by_header_name) {
  std::vector<entry> out;
  problems pr;
  csv_read("t.csv", lines_of({"udate,FIRST NAME,Email,Last name", "01/02/03,Ann,a@b,Smith"}), out, pr);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::string(out[0].rec, RECLEN),
            std::string("Smith     Ann               (   )___-____ ") + std::string(70, ' ') + "01/02/03");
  ASSERT_EQ(pr.notes.size(), 1u);
  EXPECT_NE(pr.notes[0].find("\"Email\" left out"), std::string::npos);
}

// Cards from other programs: names from FN when N is missing, ADR parts joined, a second
// TEL reported, versions other than 3.0 and 4.0 refused.
TEST(vcard_reading, other_programs_cards) {
  std::vector<entry> out;
  problems pr;
  vcard_read("c.vcf",
             lines_of({"BEGIN:VCARD", "VERSION:3.0", "FN:Mary Ann Lee", "item1.TEL;TYPE=CELL:555-1234",
                       "TEL:555-9999", "ADR;TYPE=home:PO 7;;1 Elm;Town;ST;99999;", "EMAIL:m@x", "END:VCARD"}),
             out, pr);
  ASSERT_EQ(out.size(), 1u);
  const char *r = out[0].rec;
  EXPECT_EQ(get_field(r, F_LNAME), "Lee");
  EXPECT_EQ(get_field(r, F_FNAME), "Mary Ann");
  EXPECT_EQ(get_field(r, F_PHONE), "555-1234");
  EXPECT_EQ(get_field(r, F_ADDR1), "PO 7 1 Elm");
  EXPECT_EQ(get_field(r, F_ADDR2), "Town ST 99999");
  EXPECT_EQ(get_field(r, F_UDATE), "");
  EXPECT_EQ(pr.notes.size(), 2u);  // the second TEL, and EMAIL left out

  out.clear(), pr = problems();
  vcard_read("c.vcf", lines_of({"BEGIN:VCARD", "VERSION:2.1", "N:X;Y", "END:VCARD"}), out, pr);
  ASSERT_FALSE(pr.errors.empty());
  EXPECT_NE(pr.errors[0].find("c.vcf line 2: vCard version 2.1"), std::string::npos);
}
