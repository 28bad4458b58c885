// The sync's two pure parts: the three-way decision for one record and its card, one row
// for each case, and the patch of a card, as cards before and after (every line the
// record does not map stays byte for byte, in its place).
#include <gtest/gtest.h>

#include "sync/sync_p.h"
#include "testkit.h"

namespace {

const record base = record("Berg", "Anna").categ("F").phone("(612)555-0147").addr1("14 Lake Street").udate("03/15/24");
record with(const record &r, int k, const std::string &v) { return record(r).set(k, v); }

constexpr unsigned PH = 1u << FLD_PHONE, A1 = 1u << FLD_ADDR1, UD = 1u << FLD_UDATE, NAMES = name_bits;

struct decide_row {
  const char *what;
  const record *base_rec;  // null: never linked (and the card's base is null too)
  std::string rec, card;   // "" : gone
  prefer side;
  verdict expect;
  unsigned to_card, to_book, conflicts;
};

}  // namespace

TEST(ToolSync, ThreeWayDecision) {
  const record ph1 = with(base, FLD_PHONE, "(612)555-1111"), ph2 = with(base, FLD_PHONE, "(612)555-2222");
  const record street = with(base, FLD_ADDR1, "1 New Road");
  const record renamed = with(with(base, FLD_LNAME, "Lund"), FLD_UDATE, "12/24/26");
  const record later = with(ph1, FLD_UDATE, "12/24/26"), earlier = with(ph2, FLD_UDATE, "12/20/26");
  const decide_row rows[] = {
      {"nothing changed", &base, base, base, prefer::none, verdict::keep, 0, 0, 0},
      {"changed in the book", &base, ph1, base, prefer::none, verdict::update, PH, 0, 0},
      {"changed on the card", &base, base, ph1, prefer::none, verdict::update, 0, PH, 0},
      {"both, to the same value", &base, ph1, ph1, prefer::none, verdict::update, 0, 0, 0},
      {"both, different fields", &base, ph1, street, prefer::none, verdict::update, PH, A1, 0},
      {"both, different values", &base, ph1, ph2, prefer::none, verdict::conflict, 0, 0, PH},
      {"both, --prefer book", &base, ph1, ph2, prefer::book, verdict::update, PH, 0, 0},
      {"both, --prefer cards", &base, ph1, ph2, prefer::cards, verdict::update, 0, PH, 0},
      {"a conflict holds back the rest", &base, with(street, FLD_PHONE, "1"), ph2, prefer::none, verdict::conflict, 0, 0, PH},
      {"change dates: the later wins", &base, later, earlier, prefer::book, verdict::update, PH | UD, 0, 0},
      {"change dates: never a conflict", &base, with(base, FLD_UDATE, "12/20/26"), with(base, FLD_UDATE, "12/24/26"),
       prefer::none, verdict::update, 0, UD, 0},
      {"renamed in the book", &base, renamed, base, prefer::none, verdict::update, (1u << FLD_LNAME) | UD, 0, 0},
      {"deleted in the book, card unchanged", &base, "", base, prefer::none, verdict::delete_card, 0, 0, 0},
      {"deleted in the book, card changed", &base, "", ph1, prefer::none, verdict::remake_record, 0, 0, 0},
      {"card deleted, record unchanged", &base, base, "", prefer::none, verdict::delete_record, 0, 0, 0},
      {"card deleted, record changed", &base, ph1, "", prefer::none, verdict::remake_card, 0, 0, 0},
      {"deleted on both sides", &base, "", "", prefer::none, verdict::drop, 0, 0, 0},
      {"new in the book", nullptr, base, "", prefer::none, verdict::new_card, 0, 0, 0},
      {"new in the vdir", nullptr, "", base, prefer::none, verdict::new_record, 0, 0, 0},
      {"new on both sides, the same", nullptr, base, base, prefer::none, verdict::update, 0, 0, 0},
      {"new on both sides, different", nullptr, ph1, ph2, prefer::none, verdict::conflict, 0, 0, PH},
      {"new on both sides, --prefer cards", nullptr, ph1, ph2, prefer::cards, verdict::update, 0, PH, 0},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const char *b = row.base_rec ? row.base_rec->data() : nullptr;
    decision d = sync_decide(b, b, row.rec.empty() ? nullptr : row.rec.data(), row.card.empty() ? nullptr : row.card.data(),
                             row.side);
    EXPECT_EQ(int(d.what), int(row.expect));
    EXPECT_EQ(field_names(d.to_card), field_names(row.to_card));
    EXPECT_EQ(field_names(d.to_book), field_names(row.to_book));
    EXPECT_EQ(field_names(d.conflicts), field_names(row.conflicts));
  }
  // A value the card holds in its own form (the phone rule) is the record's value: no conflict.
  const record card_form = with(base, FLD_PHONE, "612-555-1111");
  decision d = sync_decide(base.data(), base.data(), ph1.data(), card_form.data(), prefer::none, card_form.data());
  EXPECT_EQ(int(d.what), int(verdict::update));
  EXPECT_EQ(d.to_card | d.to_book | d.conflicts, 0u);
}

namespace {

struct patch_row {
  const char *what;
  std::string before;
  record rec;  // the card's record with the book's changes
  unsigned fields;
  std::string after;
};

std::string crlf(const std::string &s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

}  // namespace

TEST(ToolSync, PatchChangesOnlyMappedProperties) {
  const std::string ios = crlf(
      "BEGIN:VCARD\nVERSION:3.0\nPRODID:-//Apple Inc.//iOS 17.2//EN\nN:Berg;Anna;Maria;;\nFN:Anna Maria Berg\n"
      "ORG:Lake Co;\nEMAIL;type=INTERNET;type=HOME;type=pref:anna@example.org\n"
      "TEL;type=HOME;type=VOICE:612-555-0100\nitem1.TEL;type=pref:(612) 555-0147\nitem1.X-ABLabel:_$!<Mobile>!$_\n"
      "item2.ADR;type=HOME;type=pref:;Apt 2;14 Lake Street;Minneapolis;MN;55401;USA\nitem2.X-ABADR:us\n"
      "ADR;type=WORK:;;1 Work Way;Saint Paul;MN;55101;USA\nNOTE:met at the lake\\, 2019\nBDAY:1980-04-02\n"
      "CATEGORIES:Friends,F,Work\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkS\n"
      " Ew8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/2wBDAQkJCQwLDBgN\n"
      "X-SOCIALPROFILE;type=twitter:x-apple:anna\nREV:2024-03-15T10:00:00Z\nUID:0B3E6F0A-7E29-4C55-9A3A-2D1A9E5C2B11\n"
      "END:VCARD\n");
  const record anna = record("Berg", "Anna").categ("F").phone("(612)555-0147").addr1("14 Lake Street Apt 2")
                          .addr2("Minneapolis MN 55401").addr3("USA").udate("03/15/24");
  auto edit = [](std::string s, const std::string &from, const std::string &to) {
    std::size_t at = s.find(from);
    return at == std::string::npos ? std::string("(not found: " + from + ")") : s.replace(at, from.size(), to);
  };
  const std::string own_company = crlf(
      "BEGIN:VCARD\nVERSION:4.0\nPRODID:-//ROSTRA//rostra-tool//EN\nUID:urn:uuid:ad0b057a-0000-8000-8000-000000000000\n"
      "KIND:org\nN:;;;;\nFN:Acme Widgets\nORG:Acme Widgets\nX-ROSTRA-NAME:*Acme Widg;ets\nEMAIL:sales@acme.example\n"
      "END:VCARD\n");
  const std::string plain = "BEGIN:VCARD\nVERSION:4.0\nN:Hall;Peter;;;\nFN:Peter Hall\nTEL;VALUE=uri:tel:+1-206-555-0175\n"
                            "X-ROSTRA-UDATE:someday\nEND:VCARD\n";
  const record hall = record("Hall", "Peter").phone("(206)555-0175").udate("someday");
  const patch_row rows[] = {
      {"the chosen TEL only", ios, with(anna, FLD_PHONE, "(612)555-9999"), PH,
       edit(ios, "item1.TEL;type=pref:(612) 555-0147", "item1.TEL;type=pref:(612)555-9999")},
      {"N's names, FN made from all of N", ios, with(anna, FLD_LNAME, "Lund"), NAMES,
       edit(edit(ios, "N:Berg;Anna;Maria;;", "N:Lund;Anna;Maria;;"), "FN:Anna Maria Berg", "FN:Anna Maria Lund")},
      {"the chosen ADR's street, its other parts kept", ios, with(anna, FLD_ADDR1, "1 New Road"), A1,
       edit(ios, "item2.ADR;type=HOME;type=pref:;Apt 2;14 Lake Street;", "item2.ADR;type=HOME;type=pref:;;1 New Road;")},
      {"the category the record took", ios, with(anna, FLD_CATEG, "W"), 1u << FLD_CATEG,
       edit(ios, "CATEGORIES:Friends,F,Work", "CATEGORIES:Friends,W,Work")},
      {"REV", ios, with(anna, FLD_UDATE, "12/24/26"), UD, edit(ios, "REV:2024-03-15T10:00:00Z", "REV:20261224T000000")},
      {"a company of ours renamed", own_company, record("*Acme Supp", "lies"), NAMES,
       edit(edit(edit(own_company, "FN:Acme Widgets", "FN:Acme Supplies"), "ORG:Acme Widgets", "ORG:Acme Supplies"),
            "X-ROSTRA-NAME:*Acme Widg;ets", "X-ROSTRA-NAME:*Acme Supp;lies")},
      {"a tel: URI becomes text; line ends kept", plain, with(hall, FLD_PHONE, "(206)555-1111"), PH,
       edit(plain, "TEL;VALUE=uri:tel:+1-206-555-0175", "TEL;VALUE=text:(206)555-1111")},
      {"a phone cleared: its TEL goes", plain, with(hall, FLD_PHONE, std::string(phone_template)), PH,
       edit(plain, "TEL;VALUE=uri:tel:+1-206-555-0175\n", "")},
      {"a date again, added before END", plain, with(hall, FLD_UDATE, "01/02/25"), UD,
       edit(plain, "X-ROSTRA-UDATE:someday\nEND:VCARD", "REV:20250102T000000\nEND:VCARD")},
      {"what is missing is added", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Peter Hall\r\nNOTE:x\r\nEND:VCARD\r\n",
       with(with(hall, FLD_ADDR1, "9 Pier"), FLD_LNAME, "Hale"), PH | A1 | NAMES,
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Peter Hale\r\nNOTE:x\r\nN:Hale;Peter;;;\r\nTEL:(206)555-0175\r\n"
       "ADR:;;9 Pier;;;;\r\nEND:VCARD\r\n"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    card_read r = read_card(row.before, "card.vcf");
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(patch_card(row.before, r, row.rec.data(), row.fields), row.after);
  }
  // What the record took from the iOS card is what the rows above build on.
  card_read r = read_card(ios, "card.vcf");
  EXPECT_EQ(std::string(r.rec, RECLEN), std::string(anna));
  EXPECT_EQ(r.tel, 1);
  EXPECT_EQ(r.adr, 0);
}

// A city line edited in the book goes back into the ADR's locality, region and postal
// code where the card had them apart: only the parts that changed change.
TEST(ToolSync, PatchGivesTheAddressLinesBackToTheirParts) {
  struct row {
    const char *what, *adr;
    int field;
    const char *now, *after;
  };
  const row rows[] = {
      {"the zip", ";;3311 Fremont Ave N;Seattle;WA;98103;USA", FLD_ADDR2, "Seattle WA 98109",
       ";;3311 Fremont Ave N;Seattle;WA;98109;USA"},
      {"the city", ";;1 Main St;Seattle;WA;98103;", FLD_ADDR2, "Tacoma WA 98103", ";;1 Main St;Tacoma;WA;98103;"},
      {"a city of two words and the zip", ";;1 Main St;San Francisco;CA;94105;", FLD_ADDR2, "Los Angeles CA 90001",
       ";;1 Main St;Los Angeles;CA;90001;"},
      {"all three", ";;1 Main St;Seattle;WA;98103;", FLD_ADDR2, "Portland OR 97201", ";;1 Main St;Portland;OR;97201;"},
      {"a zip where the card had none", ";;1 Main St;Seattle;WA;;", FLD_ADDR2, "Seattle WA 98109",
       ";;1 Main St;Seattle;WA;98109;"},
      {"the region gone", ";;1 Main St;Seattle;WA;98103;", FLD_ADDR2, "Seattle 98103", ";;1 Main St;Seattle;;98103;"},
      {"one line only, as before", ";;1 Main St;Seattle WA 98103;;;", FLD_ADDR2, "Seattle WA 98109",
       ";;1 Main St;Seattle WA 98109;;;"},
      {"the street, the flat kept", ";Apt 2;14 Lake Street;Minneapolis;MN;55401;", FLD_ADDR1, "9 Pier Road Apt 2",
       ";Apt 2;9 Pier Road;Minneapolis;MN;55401;"},
      {"escapes kept where unchanged", ";;1 Main St\\, Unit 4;Seattle;WA;98103;", FLD_ADDR2, "Seattle WA 98109",
       ";;1 Main St\\, Unit 4;Seattle;WA;98109;"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Hall;Peter;;;\r\nADR;TYPE=home:" + std::string(r.adr) +
                             "\r\nEND:VCARD\r\n";
    card_read read = read_card(card, "card.vcf");
    ASSERT_TRUE(read.ok) << read.reason;
    std::string rec(read.rec, RECLEN), now = r.now;
    now.resize(std::size_t(rec_field[r.field].width), ' ');
    rec.replace(std::size_t(rec_field[r.field].offset), now.size(), now);
    std::string out = patch_card(card, read, rec.data(), 1u << r.field);
    EXPECT_EQ(out, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Hall;Peter;;;\r\nADR;TYPE=home:" + std::string(r.after) +
                       "\r\nEND:VCARD\r\n");
  }
}

// A card of many numbers and categories: the preferred number is chosen wherever it
// stands, and the patch changes just the chosen TEL and the category the record took (both
// found in one pass over the lines).
TEST(ToolSync, ManyNumbersAndCategories) {
  const int n = 20000;
  std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Many;Lines;;;\r\n", tels, categs;
  for (int i = 0; i < n; ++i) tels += "TEL;TYPE=FAX:+1 312 555 " + std::to_string(1000 + i % 9000) + "\r\n";
  for (int i = 0; i < n; ++i) categs += "CATEGORIES:Category number " + std::to_string(i) + "\r\n";
  card += tels + "TEL;TYPE=CELL:+1 312 555 0101\r\nTEL;TYPE=pref:+1 312 555 0100\r\n" + categs + "CATEGORIES:A\r\nEND:VCARD\r\n";
  card_read r = read_card(card, "many.vcf");
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_EQ(r.tel, n + 1);
  record read;
  static_cast<std::string &>(read) = std::string(r.rec, RECLEN);
  record rec = with(with(read, FLD_PHONE, "(312)555-0199"), FLD_CATEG, "B");
  EXPECT_EQ(patch_card(card, r, rec.data(), PH | (1u << FLD_CATEG)),
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Many;Lines;;;\r\n" + tels +
                "TEL;TYPE=CELL:+1 312 555 0101\r\nTEL;TYPE=pref:(312)555-0199\r\n" + categs + "CATEGORIES:B\r\nEND:VCARD\r\n");
}
