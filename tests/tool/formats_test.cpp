// The formats' text rules in isolation: vCard escaping, splitting and folding, CSV
// quoting, the change date as a vCard REV, the characters of a field, the phone rule, the
// UID, and input text shown in a message.
#include <gtest/gtest.h>

#include "core/core.h"
#include "csv/csv.h"
#include "layout.h"
#include "vcard/vcard.h"

TEST(ToolVcardText, EscapingTable) {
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

TEST(ToolVcardText, SplitKeepsEscapedSeparators) {
  EXPECT_EQ(vcard_split("a\\;b;c", ';'), (std::vector<std::string>{"a\\;b", "c"}));
  EXPECT_EQ(vcard_split("\\\\;x", ';'), (std::vector<std::string>{"\\\\", "x"}));  // escaped backslash, then ;
  EXPECT_EQ(vcard_split(";;street;city;;;", ';').size(), 7u);
}

// Lines of at most 75 octets, continuations begun with one blank, UTF-8 never split,
// and unfolding gives the line back.
TEST(ToolVcardText, Folding) {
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
TEST(ToolVcardText, ChangeDateAsRev) {
  struct { const char *udate, *rev; } cases[] = {
      {"03/15/24", "20240315T000000"}, {"12/31/99", "19991231T000000"}, {"01/01/80", "19800101T000000"},
      {"12/31/79", "20791231T000000"}, {"02/29/24", "20240229T000000"}, {"02/29/00", "20000229T000000"},
      {"02/29/23", ""}, {"02/30/24", ""}, {"13/01/24", ""}, {"00/10/24", ""}, {"3/15/24 ", ""},
      {"        ", ""}, {"03-15-24", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(udate_to_rev(c.udate), c.rev) << c.udate;
}

TEST(ToolCsvText, QuotingTable) {
  struct { const char *value, *quoted; } cases[] = {
      {"plain", "plain"},         {"a,b", "\"a,b\""},       {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"  lead", "\"  lead\""},   {"", ""},                 {"a;b\\c", "a;b\\c"},
      {"(   )___-____", "(   )___-____"},
  };
  for (const auto &c : cases) EXPECT_EQ(csv_quote(c.value), c.quoted) << c.value;
}

// Letters of code page 437 are stored as its bytes; a record holds no control codes.
TEST(ToolFieldText, CodePage437) {
  struct { const char *utf8, *bytes; } fits[] = {
      {"M\xC3\xBCller", "M\x81ller"},  {"\xC3\xA9\xC3\xB1\xC3\x85\xC3\x9F\xC2\xA3", "\x82\xA4\x8F\xE1\x9C"},
      {"Cle\xCC\x81o", "Cl\x82o"},    {"plain ~", "plain ~"},
  };
  for (const auto &c : fits) {
    std::string bytes;
    char32_t missing = 0;
    EXPECT_TRUE(to_cp437(c.utf8, bytes, missing)) << c.utf8;
    EXPECT_EQ(bytes, c.bytes) << c.utf8;
  }
  for (const char *no : {"\t", "\x7F", "\xE2\x98\xBA", "\xE4\xBC\x8A", "\xFF", "\xD0\x98"}) {
    std::string bytes;
    char32_t missing = 0;
    EXPECT_FALSE(to_cp437(no, bytes, missing)) << no;
  }
  // Every byte of 80h-FFh comes back as itself through the export's text.
  char rec[RECLEN];
  blank_record(rec);
  for (int c = 0x80; c <= 0xFF; c += 4) {
    std::string reason;
    for (int i = 0; i < 4; ++i) rec[i] = char(c + i);
    ASSERT_TRUE(put_field(rec, FLD_LNAME, get_field(rec, FLD_LNAME), reason)) << c << reason;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<unsigned char>(rec[i]), c + i);
  }
}

// The one pass a field takes most values in gives exactly to_cp437's bytes, or leaves the
// value to it: each character of one or two bytes alone, after a letter and before a
// combining mark, and the values at its edges.
TEST(ToolFieldText, OnePassAgreesWithToCp437) {
  auto agrees = [](const std::string &v, std::size_t width) {
    char out[32];
    std::string bytes;
    char32_t missing = 0;
    bool translit = false;
    const bool ok = to_cp437(v, bytes, missing, &translit);
    const int n = cp437_fit(v, out, width);
    return n < 0 || (ok && !translit && bytes.size() <= width && bytes == std::string(out, std::size_t(n)));
  };
  std::vector<std::string> values = {
      "", "Cle\xCC\x81o", "\xC3\xA9\xCC\x81", "\xC0\xA9", "\xC1\xBF", "\xC2", "\xC2\x41", "x\xC3",
      "\x7F", "\t", "\xC2\xA0", "\xC2\x80", "\xE2\x80\xA6", "\xCE\xB1\xCD\x82", "0123456789", "01234567890",
  };
  for (char32_t c = 1; c < 0x800; ++c) {
    std::string ch;
    put_utf8(ch, c);
    for (const std::string &v : {ch, "e" + ch, ch + "\xCC\x88", "Stra" + ch + "e"}) values.push_back(v);
  }
  for (const auto &v : values) EXPECT_TRUE(agrees(v, 10)) << shown(v);
  // Longer values, read eight bytes at once: each odd byte at each place of them.
  for (std::size_t at = 0; at < 17; ++at)
    for (const char *odd : {"\x1F", "\x7F", "\x80", "\xC3\xA9", " ", "~", "e\xCC\x81"}) {
      std::string v = "Featherstonehaugh";
      v.replace(at, 1, odd);
      EXPECT_TRUE(agrees(v, 20)) << shown(v);
      EXPECT_TRUE(agrees(v, 16)) << shown(v);
    }
  // A value of exactly the width goes in; one more character is left to the general way.
  char out[32];
  EXPECT_EQ(cp437_fit("M\xC3\xBCller-Ostersee", out, 15), 15);
  EXPECT_EQ(cp437_fit("M\xC3\xBCller-Osterseen", out, 15), -1);
}

TEST(ToolFieldText, PhoneRule) {
  struct { const char *written; const char *stored; } cases[] = {
      {"+1 512-555-0162", "(512)555-0162"}, {"1 (512) 555 0162", "(512)555-0162"}, {"512.555.0162", "(512)555-0162"},
      {"+1-919-676-9515", "(919)676-9515"}, {"5125550162", "(512)555-0162"},       {"030 1234567", "030 1234567"},
      {"+44 20 7946 0958", "+442079460958"}, {"555-0100", "555-0100"},              {"+15125550162", "(512)555-0162"},
      {"+4420794609", "+4420794609"},      {"112-555-0162", "112-555-0162"},
      {"+44-20-7946-0958", "+442079460958"}, {"+49 (0) 171 1234567 89", nullptr},
  };
  for (const auto &c : cases) {
    char rec[RECLEN];
    blank_record(rec);
    std::string reason;
    bool ok = put_phone(rec, c.written, false, reason);
    EXPECT_EQ(ok, c.stored != nullptr) << c.written << ": " << reason;
    if (c.stored) EXPECT_EQ(get_field(rec, FLD_PHONE), c.stored) << c.written;
    else EXPECT_NE(reason.find(std::string("phone: \"") + c.written + "\" does not fit"), std::string::npos) << reason;
  }
  // Eleven digits beginning with 1 are North American only with a sign of it; a trunk (0)
  // after a country code goes. Each change but the template's own is named, with how.
  struct { const char *written; bool na_address; const char *stored, *how; } signs[] = {
      {"13812345678", false, "13812345678", nullptr},           // a Chinese mobile without +86
      {"138 1234 5678", false, "138 1234 5678", nullptr},
      {"12065550100", false, "12065550100", nullptr},           // no sign: as written
      {"12065550100", true, "(206)555-0100", "form"},           // an address in the United States
      {"1 2065550100", false, "1 2065550100", nullptr},
      {"1-206-555-0100", false, "(206)555-0100", "form"},      // the 1-AAA-EEE-NNNN shape
      {"1 206 555 0100", false, "(206)555-0100", "form"},
      {"1 (206) 5550100", false, "(206)555-0100", "form"},     // 1 (AAA)
      {"+12065550100", false, "(206)555-0100", "form"},
      {"+44 (0)20 7946 0018", false, "+442079460018", "trunk 0 dropped, shortened"},
      {"+44(0)2079460018", false, "+442079460018", "trunk 0 dropped"},
      {"+49 (0)89 1234", false, "+49 89 1234", "trunk 0 dropped"},
      {"+39 (0)6 1234 5678", false, "+390612345678", "shortened"},  // Italy dials its 0 from abroad
      {"+1 418-656-9254 x102", false, "(418)656-9254", "shortened"},
  };
  for (const auto &c : signs) {
    char rec[RECLEN];
    blank_record(rec);
    std::string reason;
    std::vector<field_change> changes;
    change_log log(changes);
    ASSERT_TRUE(put_phone(rec, c.written, false, reason, c.na_address)) << c.written << ": " << reason;
    EXPECT_EQ(get_field(rec, FLD_PHONE), c.stored) << c.written;
    ASSERT_EQ(changes.size(), c.how ? 1u : 0u) << c.written;
    if (c.how) EXPECT_STREQ(changes[0].how, c.how) << c.written;
    if (c.how) EXPECT_EQ(changes[0].from, c.written);
  }
  char rec[RECLEN];
  std::string reason;
  ASSERT_TRUE(put_phone(rec, "512-555-0162", true, reason));  // the tool's own files: as typed
  EXPECT_EQ(get_field(rec, FLD_PHONE), "512-555-0162");
  ASSERT_TRUE(put_phone(rec, "+1 512-555-0162", true, reason));  // unless it does not fit
  EXPECT_EQ(get_field(rec, FLD_PHONE), "(512)555-0162");
}

// A UID depends on the key (case ignored) and the place among equal keys only.
TEST(ToolFieldText, UidOfARecord) {
  char a[RECLEN], b[RECLEN];
  blank_record(a), blank_record(b);
  std::string reason;
  put_field(a, FLD_LNAME, "Smith", reason), put_field(a, FLD_PHONE, "555-0100", reason);
  put_field(b, FLD_LNAME, "SMITH", reason), put_field(b, FLD_ADDR1, "elsewhere", reason);
  std::string uid = record_uid(a, 0);
  EXPECT_EQ(uid, record_uid(b, 0));
  EXPECT_NE(uid, record_uid(a, 1));
  EXPECT_EQ(uid.substr(0, 18), "urn:uuid:ad0b057a-");
  EXPECT_EQ(own_uuid(uid), uid.substr(9));
  EXPECT_EQ(own_uuid(upper(uid)), uid.substr(9));
  for (const char *other : {"urn:uuid:ad0b057a-1234-4abc-8def-0123456789ab", "4f1c1d5e-7b5a-4c1e-9a6f-0c2d3e4f5a6b",
                            "ad0b057a", ""})
    EXPECT_EQ(own_uuid(other), "") << other;
}

// Text from a file in a message: escape sequences and other control codes never pass.
TEST(ToolFieldText, ShownInMessages) {
  struct { const char *in, *out; } cases[] = {
      {"plain", "plain"},       {"M\xC3\xBCller", "M\xC3\xBCller"}, {"\x1b]2;x\x07", "\\x1B]2;x\\x07"},
      {"\x1b[2J", "\\x1B[2J"}, {"a\\b", "a\\\\b"},               {"\xFF\xFE", "\\xFF\\xFE"},
      {"\xC2\x9B" "31m", "\\xC2\\x9B31m"}, {"\xE2\x80\xAE" "rev", "\\xE2\\x80\\xAErev"},
  };
  for (const auto &c : cases) EXPECT_EQ(shown(c.in), c.out) << c.in;
}
