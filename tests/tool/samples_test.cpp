// Import samples in the shapes that phones, services and the vCard RFCs' own examples have:
// each line of the table is one input and what must be stored (the record as the query
// prints it: the fields separated by tabs) or why it is refused.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/core.h"
#include "sample_read.h"

namespace {

using result = sample_result;

std::string card(const std::string &version, const std::string &body) {
  return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}

const char *const google_header =
    "First Name,Middle Name,Last Name,Phonetic First Name,Phonetic Middle Name,Phonetic Last Name,Name Prefix,"
    "Name Suffix,Nickname,File As,Organization Name,Organization Title,Organization Department,Birthday,Notes,"
    "Photo,Labels,E-mail 1 - Label,E-mail 1 - Value,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,"
    "Phone 2 - Value,Address 1 - Label,Address 1 - Formatted,Address 1 - Street,Address 1 - City,"
    "Address 1 - PO Box,Address 1 - Region,Address 1 - Postal Code,Address 1 - Country,"
    "Address 1 - Extended Address\r\n";
const char *const google_old_header =
    "Name,Given Name,Additional Name,Family Name,Yomi Name,Given Name Yomi,Additional Name Yomi,Family Name Yomi,"
    "Name Prefix,Name Suffix,Initials,Nickname,Short Name,Maiden Name,Birthday,Gender,Location,Billing Information,"
    "Directory Server,Mileage,Occupation,Hobby,Sensitivity,Priority,Subject,Notes,Language,Photo,Group Membership,"
    "E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value,"
    "Address 1 - Type,Address 1 - Formatted,Address 1 - Street,Address 1 - City,Address 1 - PO Box,"
    "Address 1 - Region,Address 1 - Postal Code,Address 1 - Country,Address 1 - Extended Address,"
    "Organization 1 - Type,Organization 1 - Name\r\n";
const char *const outlook_header =
    "\"Title\",\"First Name\",\"Middle Name\",\"Last Name\",\"Suffix\",\"Company\",\"Department\",\"Job Title\","
    "\"Business Street\",\"Business Street 2\",\"Business Street 3\",\"Business City\",\"Business State\","
    "\"Business Postal Code\",\"Business Country/Region\",\"Home Street\",\"Home Street 2\",\"Home Street 3\","
    "\"Home City\",\"Home State\",\"Home Postal Code\",\"Home Country/Region\",\"Business Fax\",\"Business Phone\","
    "\"Home Phone\",\"Mobile Phone\",\"Categories\",\"E-mail Address\",\"Notes\"\r\n";

std::string commas(int n) { return std::string(std::size_t(n), ','); }

// One sample gives one record: stored as `stored` (the query's tab-separated line), or
// refused with a reason that holds `refused`.
void expect_one(const result &r, const char *shape, const char *stored, const char *refused) {
  EXPECT_EQ(r.error, "") << shape;
  if (stored) {
    EXPECT_EQ(r.kept, std::vector<std::string>{stored}) << shape;
    EXPECT_TRUE(r.refused.empty()) << shape << ": " << (r.refused.empty() ? "" : r.refused[0]);
  } else {
    EXPECT_TRUE(r.kept.empty()) << shape;
    ASSERT_EQ(r.refused.size(), 1u) << shape;
    EXPECT_NE(r.refused[0].find(refused), std::string::npos) << shape << ": " << r.refused[0];
  }
}

}  // namespace

TEST(ToolImportSamples, VcardShapes) {
  const std::string photo21 = "PHOTO;ENCODING=BASE64;JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMD\r\n"
                              " BAYEBAQEBAgGBgUGBwkIBwcHBwcICQsJCAgKCAcHCg0KCgsMDAwMBwkODw0MDgsMDAz/\r\n\r\n";
  struct { const char *shape; std::string input; const char *stored, *refused; } cases[] = {
      {"2.1 from a phone: quoted-printable UTF-8, bare types, PREF, a base64 PHOTO",
       card("2.1", "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;Hans;;;\r\nTEL;HOME:030 1234567\r\n"
                   "TEL;CELL;PREF:+49 171 1234567\r\n" + photo21),
       "M\xC3\xBCller\tHans\t\t+491711234567\t\t\t\t", nullptr},
      {"2.1 8-bit ISO-8859-1, a soft line break",
       card("2.1", "N;CHARSET=ISO-8859-1:Mu\xF1oz;Jos\xE9\r\nNOTE;ENCODING=QUOTED-PRINTABLE:one=\r\ntwo\r\n"
                   "TEL;WORK;FAX:555-0100\r\n"),
       "Mu\xC3\xB1oz\tJos\xC3\xA9\t\t555-0100\t\t\t\t", nullptr},
      {"3.0 of RFC 2426: no N, a folded ADR, voice before fax",
       "BEGIN:vCard\r\nVERSION:3.0\r\nFN:Frank Dawson\r\nORG:Lotus Development Corporation\r\n"
       "ADR;TYPE=WORK,POSTAL,PARCEL:;;6544 Battleford Drive\r\n ;Raleigh;NC;27613-3502;U.S.A.\r\n"
       "TEL;TYPE=FAX,WORK:+1-919-676-9564\r\nTEL;TYPE=VOICE,MSG,WORK:+1-919-676-9515\r\n"
       "EMAIL;TYPE=INTERNET,PREF:Frank_Dawson@Lotus.com\r\nURL:http://home.earthlink.net/~fdawson\r\nEND:vCard\r\n",
       "Dawson\tFrank\t\t(919)676-9515\t6544 Battleford Drive\tRaleigh NC 27613-3502\tU.S.A.\t", nullptr},
      {"3.0 from Apple: grouped, type=pref, a tab-folded base64 PHOTO, LF line ends",
       "BEGIN:VCARD\nVERSION:3.0\nN:Berg;Anna;;;\nitem1.TEL;type=CELL;type=VOICE:(612) 555-0147\n"
       "item2.TEL;type=HOME;type=VOICE;type=pref:612.555.0148\nitem1.X-ABLabel:_$!<Mobile>!$_\n"
       "item3.ADR;type=HOME;type=pref:;;14 Lake Street;Minneapolis;MN;55401;USA\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ\n"
       "\tSkZJRgABAQ\nEND:VCARD\n",
       "Berg\tAnna\t\t(612)555-0148\t14 Lake Street\tMinneapolis MN 55401\tUSA\t", nullptr},
      {"3.0 from Google: empty N, FN, a long category first",
       "\xEF\xBB\xBF" + card("3.0", "FN:Ravi Gupta\r\nN:;;;;\r\nTEL;TYPE=CELL:+1 415-555-0110\r\n"
                                   "CATEGORIES:myContacts,VIP\r\nREV:2024-03-15T10:00:00Z\r\n"),
       "Gupta\tRavi\tVIP\t(415)555-0110\t\t\t\t03/15/24", nullptr},
      {"3.0, a company: only ORG", card("3.0", "ORG:Northwestern Supply;Sales\r\nTEL:503 555 0188\r\n"),
       "*Northwest\tern Supply\t\t(503)555-0188\t\t\t\t", nullptr},
      {"4.0, a company: KIND:org, FN as the name", card("4.0", "KIND:org\r\nFN:Acme\r\nORG:Acme\r\nN:;;;;\r\n"),
       "*Acme\t\t\t\t\t\t\t", nullptr},
      {"4.0, tel: URIs, the lowest PREF wins",
       card("4.0", "N:Hall;Peter;;;\r\nTEL;VALUE=uri;PREF=2:tel:+1-206-555-0100\r\n"
                   "TEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+1-206-555-0175\r\n"),
       "Hall\tPeter\t\t(206)555-0175\t\t\t\t", nullptr},
      {"4.0, a letter written decomposed (e and its accent)", card("4.0", "N:Dubois;Cle\xCC\x81mence;;;\r\n"),
       "Dubois\tCl\xC3\xA9mence\t\t\t\t\t\t", nullptr},
      {"4.0, an international number with blanks over 14 characters",
       card("4.0", "N:Hughes;Kim;;;\r\nTEL:+44 20 7946 0958\r\n"), "Hughes\tKim\t\t+442079460958\t\t\t\t", nullptr},
      {"4.0 of RFC 6350: the preferred number has an extension that does not fit: the number without it",
       card("4.0", "FN:Simon Perreault\r\nN:Perreault;Simon;;;ing. jr,M.Sc.\r\nORG;TYPE=work:Viagenie\r\n"
                   "ADR;TYPE=work:;Suite D2-630;2875 Laurier;\r\n Quebec;QC;G1V 2M2;Canada\r\n"
                   "TEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+1-418-656-9254;ext=102\r\n"
                   "TEL;VALUE=uri;TYPE=\"work,cell,voice,video,text\":tel:+1-418-262-6501\r\n"),
       "Perreault\tSimon\t\t(418)656-9254\t2875 Laurier Suite D2-630\tQuebec QC G1V 2M2\tCanada\t", nullptr},
      {"a Chinese mobile without +86: not North American", card("3.0", "N:Wang;Li;;;\r\nTEL;TYPE=CELL:13812345678\r\n"),
       "Wang\tLi\t\t13812345678\t\t\t\t", nullptr},
      {"eleven digits beginning with 1, the address in the United States",
       card("3.0", "N:Doe;Jo;;;\r\nTEL:12065550100\r\nADR;TYPE=HOME:;;1 Pike St;Seattle;WA;98101;United States\r\n"),
       "Doe\tJo\t\t(206)555-0100\t1 Pike St\tSeattle WA 98101\tUnited States\t", nullptr},
      {"a letter code page 437 lacks, with a sure form", card("4.0", "N:Dvo\xC5\x99\xC3\xA1k;Anton\xC3\xADn;;;\r\n"),
       "Dvor\xC3\xA1k\tAnton\xC3\xADn\t\t\t\t\t\t", nullptr},
      {"a letter code page 437 lacks, without one", card("4.0", "N:\xE4\xBC\x8A\xE8\x97\xA4;Yuki;;;\r\n"), nullptr,
       "lname: character U+4F0A \"\xE4\xBC\x8A\" has no code page 437 form"},
      {"a name too long for its field", card("3.0", "N:Featherstonehaugh;Hugh;;;\r\n"),
       "Feathersto\tHugh\t\t\t\t\t\t", nullptr},
      {"no name at all", card("3.0", "TEL:555-0100\r\nEMAIL:x@example.org\r\n"), nullptr, "no name"},
      {"a charset that is not read, on a stored property", card("2.1", "N;CHARSET=SHIFT_JIS:Sato;Ichiro\r\n"), nullptr,
       "N: CHARSET=SHIFT_JIS is not read"},
      {"a charset that is not read, on a property left out", card("2.1", "N:Sato;Ichiro\r\nNOTE;CHARSET=SHIFT_JIS:\x82\xA0\r\n"),
       "Sato\tIchiro\t\t\t\t\t\t", nullptr},
      {"a version that is not read", card("5.0", "N:Ito;Yuki;;;\r\n"), nullptr, "vCard version \"5.0\" is not read"},
      {"a card cut short", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Novak;Eva;;;\r\n", nullptr,
       "in line 1: the card begun here has no END:VCARD"},
  };
  for (const auto &c : cases) expect_one(read_sample("vcard", c.input), c.shape, c.stored, c.refused);
}

// The properties left out are counted once for the file, whatever their encoding.
TEST(ToolImportSamples, LeftOutPropertiesAreCountedOnce) {
  std::string two = card("3.0", "N:A;B;;;\r\nEMAIL:a@b\r\nPHOTO;ENCODING=b:AAAA\r\nTEL:1\r\nTEL:2\r\n") +
                    card("3.0", "N:C;D;;;\r\nEMAIL:c@d\r\nX-EVIL\x1b]2\x07:x\r\nCATEGORIES:myContacts\r\n");
  result r = read_sample("vcard", two);
  ASSERT_EQ(r.kept.size(), 2u);
  ASSERT_EQ(r.notes.size(), 2u);
  EXPECT_EQ(r.notes[0], "in: left out, a record has no field for them: 2 EMAIL, 1 PHOTO, 1 X-EVIL\\x1B]2\\x07, 1 other TEL");
  EXPECT_NE(r.notes[1].find("1 record(s) with no category that fits the 3-character field (such as \"myContacts\")"),
            std::string::npos);
}

TEST(ToolImportSamples, CsvShapes) {
  read_opts cp1252, semicolon;
  cp1252.enc = encoding::cp1252;
  semicolon.delim = ';';
  struct { const char *shape; std::string input; read_opts o; const char *stored, *refused; } cases[] = {
      {"Google Contacts today",
       google_header + std::string("Anna,,Berg,,,,,,,,,,,,,,* myContacts ::: Friends,,anna@example.org,Mobile,"
                                   "+1 612-555-0147 ::: +1 612-555-0100,Home,,Home,,14 Lake Street,Minneapolis,,MN,55401,"
                                   "United States,\r\n"),
       {}, "Berg\tAnna\t\t(612)555-0147\t14 Lake Street\tMinneapolis MN 55401\tUnited States\t", nullptr},
      {"Google Contacts today, a company and only a formatted address",
       google_header + std::string(",,,,,,,,,,Northwest Supply,,,,,,* myContacts,,,Work,503 555 0188,,,Work,") +
           "\"1200 NW Front Ave\nPortland OR 97209\nUSA\"" + commas(7) + "\r\n",
       {}, "*Northwest\t Supply\t\t(503)555-0188\t1200 NW Front Ave\tPortland OR 97209\tUSA\t", nullptr},
      {"Google Contacts before 2023",
       google_old_header + std::string("Claire Dubois,Claire,,Dubois") + commas(25) +
           "* My Contacts ::: VIP,,,Work,(33)1555-0123,,,Home,,12 rue des Lilas,Paris,,,75019,France,,,\r\n",
       {}, "Dubois\tClaire\tVIP\t(33)1555-0123\t12 rue des Lilas\tParis 75019\tFrance\t", nullptr},
      {"Outlook in its ANSI code page (cp1252)",
       outlook_header + std::string(",\"J\xFCrgen\",,\"M\xFCller\",,\"ACME\",,,\"1 Work Way\",,,\"Dallas\",\"TX\",\"75201\",,"
                                    "\"5 Home Rd\",,,\"Austin\",\"TX\",\"78701\",\"USA\",\"(214) 555-0100\","
                                    "\"(214) 555-0101\",,\"512.555.0102\",\"Friends;VIP\",\"j@example.org\",\"\"\r\n"),
       cp1252, "M\xC3\xBCller\tJ\xC3\xBCrgen\tVIP\t(512)555-0102\t5 Home Rd\tAustin TX 78701\tUSA\t", nullptr},
      {"Outlook, eleven digits beginning with 1 and a Canadian address",
       outlook_header + std::string(",\"Ann\",,\"Roy\",,,,,,,,,,,,\"5 King St\",,,\"Toronto\",\"ON\",\"M5H 1A1\",\"Canada\",,,"
                                    "\"14165550123\",,,,\"\"\r\n"),
       {}, "Roy\tAnn\t\t(416)555-0123\t5 King St\tToronto ON M5H 1A1\tCanada\t", nullptr},
      {"the tool's own header, semicolons",
       "Last name;First name;Category;Phone;Street address;City and zip code;Country;Last change date\r\n"
       "Ito;Yuki;;(81)3555-0198;2-1 Marunouchi;Tokyo 100-0005;Japan;01/02/24\r\n",
       semicolon, "Ito\tYuki\t\t(81)3555-0198\t2-1 Marunouchi\tTokyo 100-0005\tJapan\t01/02/24", nullptr},
      {"a street too long: cut at a word", google_header + std::string("Lars,,Eriksen") + commas(23) +
                                "Storgata 5 bakgaarden oppgang B,Oslo,,,0155,Norway,\r\n",
       {}, "Eriksen\tLars\t\t\tStorgata 5 bakgaarden\tOslo 0155\tNorway\t", nullptr},
      {"bytes that are not UTF-8", "Last name,First name\r\nM\xFCller,Hans\r\n", {}, nullptr,
       "byte \\xFC is not UTF-8 text; --encoding cp1252"},
      {"a row of too many values", "Last name,First name\r\nA,B,C\r\n", {}, nullptr, "3 values; the header has 2"},
      {"a quoted value cut short", "Last name\r\n\"Novak", {}, nullptr, "not closed (file cut short?)"},
  };
  for (const auto &c : cases) expect_one(read_sample("csv", c.input, c.o), c.shape, c.stored, c.refused);
}

// A header that names no name column cannot be read at all; the message names the columns
// the tool does not know, shown so that nothing of the file reaches the terminal as a command.
TEST(ToolImportSamples, CsvHeaderWithoutAName) {
  result r = read_sample("csv", "Email,\x1b]2;owned\x07\x1b[2J,Phone\r\nx@y,1,2\r\n");
  EXPECT_TRUE(r.kept.empty());
  EXPECT_EQ(r.error, "in line 1: no column holds a person's name; the columns the tool does not know: \"Email\", "
                     "\"\\x1B]2;owned\\x07\\x1B[2J\" (the tool's own header is Last name,First name,Category,Phone,"
                     "Street address,City and zip code,Country,Last change date; Google's, Outlook's, Yahoo's and "
                     "others are read too); --columns 'NAME=last,NAME=first,...' says which columns hold what");
  r = read_sample("csv", google_header + std::string("Bo,,Lund\r\n"));
  ASSERT_EQ(r.notes.size(), 1u);  // the columns left out, once for the file
  EXPECT_EQ(r.notes[0].find("in: columns left out, a record has no field for them: \"Middle Name\", "), 0u) << r.notes[0];
}
