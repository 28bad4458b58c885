// Contacts as other programs really write them: each line of the table is one input in the
// shape a program writes it, and what comes of it (the records as the query prints them,
// the refusals, the notes and the values stored in another form).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "layout.h"
#include "sample_read.h"

namespace {

using result = sample_result;

std::string utf16(const std::string &ascii, bool big) {
  std::string s;
  for (char c : ascii) s += big ? std::string{'\0', c} : std::string{c, '\0'};
  return s;
}

std::string lines(const char *const *l, const char *end) {
  std::string s;
  for (; *l; ++l) s += std::string(*l) + end;
  return s;
}

const char *const berg[] = {"BEGIN:VCARD", "VERSION:3.0", "N:Berg;Anna;;;", "TEL:612 555 0147", "END:VCARD", nullptr};
const char *const berg_rec = "Berg\tAnna\t\t(612)555-0147\t\t\t\t";

const char *const german_outlook =
    "\"Anrede\",\"Vorname\",\"Weitere Vornamen\",\"Nachname\",\"Suffix\",\"Firma\",\"Abteilung\",\"Position\","
    "\"Stra\xC3\x9F" "e gesch\xC3\xA4" "ftlich\",\"Ort gesch\xC3\xA4" "ftlich\",\"Postleitzahl gesch\xC3\xA4" "ftlich\","
    "\"Stra\xC3\x9F" "e privat\",\"Ort privat\",\"Postleitzahl privat\",\"Land/Region privat\",\"Telefon gesch\xC3\xA4" "ftlich\","
    "\"Telefon privat\",\"Mobiltelefon\",\"E-Mail-Adresse\",\"Kategorien\"\r\n";

}  // namespace

TEST(ToolRealFiles, EachShape) {
  struct row {
    const char *shape, *format;
    std::string input;
    std::vector<std::string> kept;
    const char *refused;  // a part of the one refusal, or nullptr
    const char *note;     // a part of a note, or nullptr
    std::vector<std::string> changes;
  };
  const std::string nul_photo = "PHOTO;TYPE=JPEG:\xFF\xD8\xFF\xE0" + std::string("\0\x10JFIF\0\r\n\x01\x02\0\r\n", 14);
  row rows[] = {
      {"CR CR LF line ends (iOS 6)", "vcard", lines(berg, "\r\r\n"), {berg_rec}, nullptr, nullptr, {}},
      {"lone CR line ends, a folded line, a quoted-printable soft break", "vcard",
       "BEGIN:VCARD\rVERSION:2.1\rN;ENCODING=QUOTED-PRINTABLE:M=C3=BCl=\rler;Hans\rADR:;;1 Main\r St;Oslo;;;\rEND:VCARD\r",
       {"M\xC3\xBCller\tHans\t\t\t1 Main St\tOslo\t\t"}, nullptr, nullptr, {}},
      {"no BEGIN:VCARD: one refusal for the run of lines", "vcard", "FN:A B\r\nTEL:1\r\nNOTE:x\r\n", {},
       "in line 1: FN outside a card (no BEGIN:VCARD before it); with the 2 line(s) after it", nullptr, {}},
      {"macOS company card naming a person", "vcard",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xC3\xBCller;J\xC3\xB6rg;;;\r\nFN:Acme AG\r\nORG:Acme AG;\r\nX-ABShowAs:COMPANY\r\nEND:VCARD\r\n",
       {"*Acme AG\t\t\t\t\t\t\t"}, nullptr, nullptr, {}},
      {"KIND:org with a filled N", "vcard", "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:org\r\nN:Roe;Jo;;;\r\nORG:Widget Works\r\nEND:VCARD\r\n",
       {"*Widget Wo\trks\t\t\t\t\t\t"}, nullptr, nullptr, {}},
      {"a # line and a bare FN in a card", "vcard",
       "BEGIN:VCARD\r\nVERSION:3.0\r\n# exported\r\nFN\r\nN:Berg;Anna;;;\r\nTEL:612 555 0147\r\nEND:VCARD\r\n", {berg_rec},
       nullptr, "in line 3: not a vCard line (no colon); skipped", {}},
      {"a raw-byte PHOTO with NULs", "vcard", "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Berg;Anna\r\n" + nul_photo +
       "TEL:612 555 0147\r\nEND:VCARD\r\n", {berg_rec}, nullptr, nullptr, {}},
      {"a NUL elsewhere refuses that card only", "vcard",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Jo;;;\r\nNOTE:a" + std::string(1, '\0') + "b\r\nEND:VCARD\r\n" + lines(berg, "\r\n"),
       {berg_rec}, "in line 1: line 4: binary data (a NUL byte)", nullptr, {}},
      {"an AGENT card inside a card: both come in", "vcard",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Berg;Anna\r\nAGENT:\r\nBEGIN:VCARD\r\nN:Roe;Jo\r\nEND:VCARD\r\nTEL:612 555 0147\r\nEND:VCARD\r\n",
       {"Roe\tJo\t\t\t\t\t\t", berg_rec}, nullptr, nullptr, {}},
      {"vCard 3.0's AGENT with a card as its value", "vcard",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Anna;;;\r\nAGENT:BEGIN:VCARD\\nVERSION:3.0\\nN:Roe\\;Jo\\;\\;\\;\\n"
       "TEL:555-0100\\nEND:VCARD\\n\r\nTEL:612 555 0147\r\nEND:VCARD\r\n",
       {"Roe\tJo\t\t555-0100\t\t\t\t", berg_rec}, nullptr, nullptr, {}},
      {"AGENT:BEGIN:VCARD and its card's lines after it, 2.1", "vcard",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Berg;Anna\r\nAGENT:BEGIN:VCARD\r\nN:Roe;Jo\r\nEND:VCARD\r\n"
       "TEL:612 555 0147\r\nEND:VCARD\r\n",
       {"Roe\tJo\t\t\t\t\t\t", berg_rec}, nullptr, nullptr, {}},
      {"AGENT:BEGIN:VCARD in 4.0, the inner card refused once, the outer after it", "vcard",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Berg;Anna;;;\r\nagent:begin:vcard\r\nNOTE:no name\r\nEND:VCARD\r\n"
       "TEL:612 555 0147\r\nEND:VCARD\r\n",
       {berg_rec}, "in line 4: no name", nullptr, {}},
      {"vCard 3.0's AGENT escaped in one value, an FN only", "vcard",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Anna;;;\r\nAGENT:BEGIN:VCARD\\nFN:Shumway\\, Gordon\\nEND:VCARD\r\n"
       "TEL:612 555 0147\r\nEND:VCARD\r\n",
       {"Shumway\tGordon\t\t\t\t\t\t", berg_rec}, nullptr, nullptr, {}},
      {"END:VCARD. ends its card, named in a note", "vcard",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Jo;;;\r\nEND:VCARD.\r\n" + lines(berg, "\r\n"),
       {"Roe\tJo\t\t\t\t\t\t", berg_rec}, nullptr, "in line 4: characters after END:VCARD (\".\"); the card ends there",
       {}},
      {"a bad byte in a property the record leaves out", "vcard",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Berg;Anna\r\nORG;CHARSET=UTF-8:M\xFCller AG\r\nTEL:612 555 0147\r\nEND:VCARD\r\n",
       {berg_rec}, nullptr, nullptr, {}},
      {"a bad byte where the card says UTF-8: no --encoding hint", "vcard",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:M\xFCller;Anna\r\nEND:VCARD\r\n", {},
       "N: byte \\xFC is not UTF-8 text, though the card says CHARSET=UTF-8", nullptr, {}},
      {"the tool's own card as khard and Radicale rewrite it", "vcard",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//ROSTRA//rostra-tool//EN\r\nKIND:org\r\nFN:Acme Widgets GmbH\r\n"
       "X-ROSTRA-NAME:*Acme Widg\\;ets GmbH\r\nTEL;TYPE=work;VALUE=uri:tel:555-0100\r\nEND:VCARD\r\n",
       {"*Acme Widg\tets GmbH\t\t555-0100\t\t\t\t"}, nullptr, nullptr, {}},
      {"UTF-16 little-endian without a byte order mark (Outlook's \"Unicode\")", "vcard",
       utf16(lines(berg, "\r\n"), false), {berg_rec}, nullptr, nullptr, {}},
      {"UTF-16 big-endian with a byte order mark", "csv", "\xFE\xFF" + utf16("Last,First\r\nBerg,Anna\r\n", true),
       {"Berg\tAnna\t\t\t\t\t\t"}, nullptr, nullptr, {}},
      {"phones that fit once their punctuation is dropped", "vcard",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Vos;Ida;;;\r\nTEL:+31-221-5423789\r\nEND:VCARD\r\n",
       {"Vos\tIda\t\t+312215423789\t\t\t\t"}, nullptr, nullptr, {"phone +31-221-5423789 as +312215423789"}},
      {"a phone that is no number, then one that fits", "vcard",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Vos;Ida;;;\r\nTEL;TYPE=pref:ask Jenny for Lisa's number\r\n"
       "TEL:+1 (212) 204-34456\r\nEND:VCARD\r\n",
       {"Vos\tIda\t\t+121220434456\t\t\t\t"}, nullptr, nullptr,
       {"phone +1 (212) 204-34456 as +121220434456", "phone ask Jenny for Lisa's number left out"}},
      {"a trailing comma on every row, a short row", "csv", "Last name,First name,Phone,\r\nBerg,Anna,612 555 0147,\r\nRoe,Jo\r\n",
       {berg_rec, "Roe\tJo\t\t\t\t\t\t"}, nullptr, nullptr, {}},
      {"a row with a value past the header", "csv", "Last name,First name\r\nBerg,Anna,x\r\n", {},
       "3 values; the header has 2", nullptr, {}},
      {"LinkedIn's preamble before the header", "csv",
       "Notes:\r\n\"When exporting your connection data, you may notice that some of the email addresses are missing.\"\r\n"
       "\r\nFirst Name,Last Name,URL,Email Address,Company,Position,Connected On\r\nAnna,Berg,,,,,01 Jan 2024\r\n",
       {"Berg\tAnna\t\t\t\t\t\t"}, nullptr, "2 line(s) before the header skipped (from line 1)", {}},
      {"semicolons, found from the header", "csv", "Nachname;Vorname;Telefon\r\nBerg;Anna;612 555 0147\r\n", {berg_rec},
       nullptr, nullptr, {}},
      {"tabs, found from the header", "csv", "lastName\tfirstName\r\nBerg\tAnna\r\n", {"Berg\tAnna\t\t\t\t\t\t"}, nullptr,
       nullptr, {}},
      {"Outlook in German", "csv",
       german_outlook + std::string("\"\",\"J\xC3\xB6rg\",\"\",\"M\xC3\xBCller\",\"\",\"Acme\",\"\",\"\",\"1 Werkweg\",\"Bonn\","
                                    "\"53111\",\"Hauptstr. 5\",\"K\xC3\xB6ln\",\"50667\",\"Deutschland\",\"0228 12345\","
                                    "\"0221 54321\",\"0171 1234567\",\"j@example.org\",\"VIP\"\r\n"),
       {"M\xC3\xBCller\tJ\xC3\xB6rg\tVIP\t0171 1234567\tHauptstr. 5\tK\xC3\xB6ln 50667\tDeutschland\t"}, nullptr, nullptr, {}},
      {"Yahoo's First and Last beside Company", "csv",
       "First,Middle,Last,Nickname,Email,Category,Home,Work,Mobile,Company,Home Address,Home City,Home State,Home ZIP,"
       "Home Country\r\nAnna,,Berg,,a@b,,,,612 555 0147,Foo,14 Lake St,Minneapolis,MN,55401,USA\r\n",
       {"Berg\tAnna\t\t(612)555-0147\t14 Lake St\tMinneapolis MN 55401\tUSA\t"}, nullptr, nullptr, {}},
      {"Japanese names", "csv", "\xE5\xA7\x93,\xE5\x90\x8D,\xE6\x90\xBA\xE5\xB8\xAF\xE9\x9B\xBB\xE8\xA9\xB1\r\nIto,Yuki,090 1234 5678\r\n",
       {"Ito\tYuki\t\t090 1234 5678\t\t\t\t"}, nullptr, nullptr, {}},
      {"Outlook's address block beside its parts; a street ending in a comma", "csv",
       "First Name,Last Name,Home Address,Home Street,Home Street 2,Home City,Home Postal Code,Home Country\r\n"
       "Lars,Eriksen,\"12th Floor, 1 A St\nOslo 0357\nNorway\",\"12th Floor,\",1 A St,Oslo,0357,Norway\r\n",
       {"Eriksen\tLars\t\t\t12th Floor, 1 A St\tOslo 0357\tNorway\t"}, nullptr, nullptr, {}},
      {"Outlook's address block alone", "csv",
       "First Name,Last Name,Home Address,Home Street,Home City\r\nLars,Eriksen,\"1 A St\nOslo 0357\nNorway\",,\r\n",
       {"Eriksen\tLars\t\t\t1 A St\tOslo 0357\tNorway\t"}, nullptr, nullptr, {}},
      {"Google's old numbered sections", "csv",
       "Name,E-mail,Notes,Section 1 - Description,Section 1 - Email,Section 1 - Phone,Section 1 - Mobile,Section 1 - Address\r\n"
       "Anna Berg,,,Home,,,612 555 0147,\"14 Lake Street\nMinneapolis MN 55401\nUSA\"\r\n",
       {"Berg\tAnna\t\t(612)555-0147\t14 Lake Street\tMinneapolis MN 55401\tUSA\t"}, nullptr, nullptr, {}},
      {"a bad byte in a column left out", "csv", "Last name,First name,Notes\r\nBerg,Anna,M\xFCller\r\n",
       {"Berg\tAnna\t\t\t\t\t\t"}, nullptr, nullptr, {}},
      {"no column that holds a name", "csv", "Email,Notes\r\nx@y,z\r\n", {}, nullptr, nullptr, {}},
  };
  for (const auto &r : rows) {
    result got = read_sample(r.format, r.input);
    if (std::string(r.shape) == "no column that holds a name") {
      EXPECT_NE(got.error.find("no column holds a person's name; the columns the tool does not know: \"Email\", \"Notes\""), std::string::npos) << got.error;
      continue;
    }
    EXPECT_EQ(got.error, "") << r.shape;
    EXPECT_EQ(got.kept, r.kept) << r.shape;
    if (r.refused) {
      ASSERT_EQ(got.refused.size(), 1u) << r.shape;
      EXPECT_NE(got.refused[0].find(r.refused), std::string::npos) << r.shape << ": " << got.refused[0];
    } else {
      EXPECT_EQ(got.refused, std::vector<std::string>()) << r.shape;
    }
    if (r.note) {
      bool found = false;
      for (const auto &n : got.notes) found = found || n.find(r.note) != std::string::npos;
      EXPECT_TRUE(found) << r.shape << ": " << ::testing::PrintToString(got.notes);
    }
    EXPECT_EQ(got.changes, r.changes) << r.shape;
  }
}

// A value wider than its field is stored shortened, and says so; with values kept strictly
// it refuses its record as before.
TEST(ToolRealFiles, Shortening) {
  setenv("LANG", "en_US.UTF-8", 1);
  unsetenv("LC_ALL"), unsetenv("LC_ADDRESS");
  struct { int field; std::string value, stored; } cases[] = {
      {FLD_LNAME, "Featherstonehaugh", "Feathersto"},
      {FLD_LNAME, "van der Berg", "v.d. Berg"},           // particles as their initials, never alone
      {FLD_LNAME, "Van den Bosch", "V.d. Bosch"},
      {FLD_LNAME, "van der Bergen", "v.d.Bergen"},        // then without the blank
      {FLD_LNAME, "de la Fuentes", "Fuentes"},             // then the name after them alone ...
      {FLD_LNAME, "von Neumann-Koch", "Neumann"},          // ... cut at a word as any value
      {FLD_LNAME, "da Silva Pereira", "Silva"},
      {FLD_LNAME, "van der Featherstone", "Feathersto"},
      {FLD_LNAME, "MacAllister-Smith", "McAllister"},       // Mac as Mc
      {FLD_LNAME, "Machado-Fernandes", "Machado"},          // no Mac
      {FLD_LNAME, "Too long a last name", "Too long a"},   // no particles: the usual cut
      {FLD_FNAME, "Mary Elizabeth Anne", "Mary Elizabeth"},         // at a word
      {FLD_FNAME, "Marie-Th\xC3\xA9r\xC3\xA8se Ang", "Marie-Th\xC3\xA9r\xC3\xA8se"},
      {FLD_ADDR1, "1200 Northwest Front Avenue", "1200 Northwest Front Ave"},  // from the last word back
      {FLD_ADDR1, "1200 Northwest Front Avenue Suite 5", "1200 NW Front Ave Ste 5"},
      {FLD_ADDR1, "Gro\xC3\x9F" "e Hamburger Stra\xC3\x9F" "e 5 Hinterhaus", "Gro\xC3\x9F" "e Hamburger Str. 5"},
      {FLD_ADDR2, "Mount Pleasant SC 29464-1234", "Mt Pleasant SC 29464-1234"},
      {FLD_ADDR2, "Saint Petersburg Beach FL 33706", "St Petersburg Beach FL"},  // still too long: cut
      {FLD_ADDR3, "United States of America", ""},  // the locale's own country
      {FLD_ADDR3, "United Kingdom of Great Britain and Northern Ireland", "GB"},
      {FLD_ADDR3, "Republic of Nowhere in Particular", "Republic of Nowhere"},
  };
  for (const auto &c : cases) {
    char rec[RECLEN];
    blank_record(rec);
    std::string reason;
    std::vector<field_change> changes;
    change_log log(changes);
    ASSERT_TRUE(put_field(rec, c.field, c.value, reason)) << c.value << reason;
    EXPECT_EQ(get_field(rec, c.field), c.stored) << c.value;
    ASSERT_EQ(changes.size(), 1u) << c.value;
    EXPECT_EQ(changes[0].from, c.value);
    EXPECT_STREQ(changes[0].how, c.stored.empty() ? "left out" : "shortened");
  }
  // Each abbreviation the post uses, on a line just too long without it.
  struct { const char *word, *abbr; } words[] = {{"Street", "St"}, {"Avenue", "Ave"}, {"Road", "Rd"},
                                                  {"Boulevard", "Blvd"}, {"Drive", "Dr"}, {"Suite", "Ste"},
                                                  {"Apartment", "Apt"}, {"North", "N"}, {"STREET", "ST"}};
  for (const auto &w : words) {
    std::string start(25 - std::strlen(w.word), 'x');
    char rec[RECLEN];
    std::string reason;
    ASSERT_TRUE(put_field(rec, FLD_ADDR1, start + " " + w.word, reason));
    EXPECT_EQ(get_field(rec, FLD_ADDR1), start + " " + w.abbr);
  }
  char rec[RECLEN];
  std::string reason;
  strict_values = true;
  EXPECT_FALSE(put_field(rec, FLD_LNAME, "Featherstonehaugh", reason));
  EXPECT_EQ(reason, "lname: \"Featherstonehaugh\" is 17 characters; the field holds 10");
  EXPECT_FALSE(put_phone(rec, "+31-221-5423789", false, reason));
  EXPECT_FALSE(put_phones(rec, {"+31-221-5423789", "555-0100"}, false, reason));
  strict_values = false;
  EXPECT_TRUE(put_company(rec, "The Northwestern Supply Company of Oregon", reason));
  EXPECT_EQ(name_of(rec), "*The North, western Supply");
}

// A name on one line (an FN without N, a CSV's full name): "family, given" by its comma,
// else given names then the last name; a suffix stays with the last name as written.
TEST(ToolRealFiles, FullNames) {
  struct { const char *full, *last, *first; } cases[] = {
      {"Shumway, Gordon", "Shumway", "Gordon"},
      {"  van der Berg ,  Ewa Maria ", "v.d. Berg", "Ewa Maria"},  // shortened as a last name is
      {"Martin Luther King, Jr.", "King, Jr.", "Martin Luther"},   // a suffix: not "family, given"
      {"King, Martin Luther, Jr.", "King, Jr.", "Martin Luther"},
      {"Jane Doe, PhD", "Doe, PhD", "Jane"},
      {"John Smith, Jr., M.D.", "Smith, Jr.", "John"},            // "Smith, Jr., M.D." cut at a comma
      {"John Smith III", "Smith III", "John"},
      {"Smith Jr.", "Smith Jr.", ""},
      {"Gordon Shumway", "Shumway", "Gordon"},
      {"Cher", "Cher", ""},
      {"Li, Ma", "Li", "Ma"},  // MA is no suffix: a given name
      {"Smith, John Jr.", "Smith Jr.", "John"},  // the suffix after the given name
      {"Vincent van Gogh", "van Gogh", "Vincent"},  // particles go with the last name
      {"Anna Maria de la Cruz", "de la Cruz", "Anna Maria"},
      {"Jan de Wit Jr.", "de Wit Jr.", "Jan"},
      {"Ludwig van Beethoven", "Beethoven", "Ludwig"},  // too wide: the name people find it by
      {"Da Silva", "Silva", "Da"},  // a first word is a first name
  };
  for (const auto &c : cases) {
    char rec[RECLEN];
    blank_record(rec);
    std::string reason;
    ASSERT_TRUE(put_full_name(rec, c.full, reason)) << c.full << reason;
    EXPECT_EQ(get_field(rec, FLD_LNAME), c.last) << c.full;
    EXPECT_EQ(get_field(rec, FLD_FNAME), c.first) << c.full;
  }
}

// Characters code page 437 lacks, by their sure forms: signs, and every Latin letter by the
// table made from ICU (a capital that becomes two written as a word begins before a small
// letter); letters 437 has stay themselves. Scripts without a sure Latin form still refuse,
// and with values kept strictly a transliterated value refuses too.
TEST(ToolRealFiles, Transliteration) {
  struct { const char *in, *out; } cases[] = {
      {"O\xE2\x80\x99" "Brien", "O'Brien"},  {"\xE2\x80\x98quoted\xE2\x80\x9C\xE2\x80\x9D", "'quoted\"\""},
      {"a\xE2\x80\x93" "b\xE2\x80\x94" "c", "a-b-c"}, {"etc\xE2\x80\xA6", "etc..."},
      {"Nowy \xC5\x9Awiat", "Nowy Swiat"},   {"Dvo\xC5\x99\xC3\xA1k", "Dvor\xA0k"},
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "L\xA2" "dz"}, {"S\xCC\x8C" "imon", "Simon"},  // S and a combining caron
      {"\xC8\x98tefan", "Stefan"},
      {"Y\xC4\xB1lmaz", "Yilmaz"},                      // dotless i
      {"\xC3\x9E\xC3\xB3r", "Th\xA2r"},                 // thorn before a small letter; 437's o acute kept
      {"\xC3\x9E\xC3\x93R", "THOR"},                     // in capitals
      {"Nguy\xE1\xBB\x85n", "Nguyen"},                  // Vietnamese: e with circumflex and tilde
      {"Nguye\xCC\x82\xCC\x83n", "Nguyen"},              // the same written decomposed
      {"\xC5\x92uvre", "Oeuvre"},   {"\xC5\x92", "OE"},  // the ligature
      {"\xC7\xBC", "AE"},                                 // Latin Extended-B: AE with acute
      {"\xC3\xB0", "d"},  {"\xC4\x90\xE1\xBA\xB7ng", "Dang"},  // eth; D with stroke, a with dot and breve
      {"\xC4\xB2ssel", "IJssel"},                          // the Dutch IJ stays in capitals
      {"\xC3\xBC\xC3\x9F\xC3\xA6", "\x81\xE1\x91"},    // letters 437 has: themselves
  };
  for (const auto &c : cases) {
    std::string bytes;
    char32_t missing = 0;
    bool translit = false;
    ASSERT_TRUE(to_cp437(c.in, bytes, missing, &translit)) << c.in;
    EXPECT_EQ(bytes, std::string(c.out)) << c.in;
    EXPECT_EQ(translit, std::string(c.in) != "\xC3\xBC\xC3\x9F\xC3\xA6") << c.in;
  }
  struct { const char *in; char32_t missing; } refused[] = {
      {"\xE4\xBC\x8A\xE8\x97\xA4", 0x4F0A},  // Japanese: nothing sure to become
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", 0x418},  // Cyrillic
      {"\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82", 0x39D},  // Greek
  };
  for (const auto &r : refused) {
    std::string bytes;
    char32_t missing = 0;
    EXPECT_FALSE(to_cp437(r.in, bytes, missing)) << r.in;
    EXPECT_EQ(missing, r.missing) << r.in;
  }
  char rec[RECLEN];
  blank_record(rec);
  std::string reason;
  strict_values = true;
  EXPECT_FALSE(put_field(rec, FLD_LNAME, "Y\xC4\xB1lmaz", reason));
  EXPECT_EQ(reason, "lname: \"Y\xC4\xB1lmaz\" would be stored as \"Yilmaz\": code page 437 lacks some of its characters");
  EXPECT_FALSE(put_company(rec, "\xC5\x81\xC3\xB3" "d\xC5\xBA Tools", reason));
  strict_values = false;
  std::vector<field_change> changes;
  change_log log(changes);
  ASSERT_TRUE(put_field(rec, FLD_LNAME, "Y\xC4\xB1lmaz", reason)) << reason;
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_STREQ(changes[0].how, "transliterated");
}
