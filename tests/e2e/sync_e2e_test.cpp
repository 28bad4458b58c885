// The sync beside a phone, with the real programs: a private Radicale holds the address
// book, vdirsyncer mirrors it into a vdir, rostra-tool syncs that vdir with the data file,
// the program and khard edit, and a phone (cards as iOS, DAVx5 and Google write them, put
// over CardDAV) edits on the server. Each row of the table is one step of one user's rounds
// (vdirsyncer sync, rostra-tool sync, vdirsyncer sync) and what must then hold: on the
// server every property the phone wrote is still there and no card is doubled, and each
// side's edit reaches the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>

#include "carddav.h"
#include "fixture.h"
#include "round.h"
#include "vt.h"

namespace {

using e2e::card_lines;
using e2e::prop_of;

// A photo as phones write it: base64, folded.
const std::string photo =
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDA\r\n"
    " sLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA\r\n"
    " /8QAFAABAAAAAAAAAAAAAAAAAAAACf/EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8AKp//2Q==\r\n";

// An iPhone's card: grouped phone with its label, a second phone, a grouped address, an
// e-mail, a note, a birthday, a photo, Apple's own X- properties.
const std::string ios_berg =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.2//EN\r\nN:Berg;Anna;;;\r\nFN:Anna Berg\r\n"
    "ORG:Lakeside Clinic;\r\nitem1.TEL;type=pref:+1 (612) 555-0147\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n"
    "TEL;type=HOME;type=VOICE:(612) 555-0100\r\nEMAIL;type=INTERNET;type=HOME;type=pref:anna@example.org\r\n"
    "item2.ADR;type=HOME;type=pref:;;14 Lake Street;Minneapolis;MN;55401;\r\nitem2.X-ABADR:us\r\n"
    "NOTE:Met at the Duluth conference\r\nBDAY:1985-04-12\r\n" + photo +
    "X-ABShowAs:PERSON\r\nUID:6B29FC40-CA47-1067-B31D-00DD010662DA\r\nEND:VCARD\r\n";
// DAVx5 on Android (ez-vcard): TYPE=cell, Android's own rows as X-ANDROID-CUSTOM, REV.
const std::string davx5_castillo =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:ez-vcard 0.11.3 (DAVx5/4.3.10-ose)\r\nUID:a7c1b9e2-5d3f-4e8a-9b6c-1d2e3f4a5b6c\r\n"
    "FN:Marco Castillo\r\nN:Castillo;Marco;;;\r\nTEL;TYPE=cell:+1 305-555-0199\r\nEMAIL;TYPE=work:marco@example.com\r\n"
    "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;Marc;1;;;;;;;;;;;;;\r\n"
    "ADR;TYPE=home:;;801 Brickell Avenue;Miami;FL;33131;\r\nCATEGORIES:FAM\r\nREV:20240101T120000Z\r\nEND:VCARD\r\n";
// Google Contacts: grouped address with an empty label, TYPE=CELL, categories of its own.
const std::string google_dubois =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Dubois;Claire;;;\r\nFN:Claire Dubois\r\nEMAIL;TYPE=INTERNET:claire@example.fr\r\n"
    "TEL;TYPE=CELL:+1 514-555-0123\r\nitem1.ADR:;;12 rue des Lilas;Montreal;QC;H2X 1Y4;\r\nitem1.X-ABLabel:\r\n"
    "NOTE:Prefers e-mail\r\nCATEGORIES:myContacts\r\nUID:3c9a1f0e8b7d6c5a\r\nEND:VCARD\r\n";
const std::string ios_eriksen =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.2//EN\r\nN:Eriksen;Lars;;;\r\nFN:Lars Eriksen\r\n"
    "item1.TEL;type=pref:+1 (206) 555-0110\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\nUID:E1F2A3B4-0000-4000-8000-ERIKSEN00001\r\n"
    "END:VCARD\r\n";

using e2e::card_of;
using e2e::changed_beyond;
using e2e::holds;
using e2e::line_replaced;
using e2e::phone_of;
using e2e::record_of;
using e2e::replaced;

class SyncBesideAPhone : public e2e::rounds_test {};

TEST_F(SyncBesideAPhone, OneUsersRounds) {
  begin("contacts");
  if (!begin_ok()) return;
  const char *book = "contacts";
  for (const auto &c : {std::make_pair("berg.vcf", ios_berg), std::make_pair("castillo.vcf", davx5_castillo),
                        std::make_pair("dubois.vcf", google_dubois), std::make_pair("eriksen.vcf", ios_eriksen)})
    ASSERT_EQ(dav.put(book, c.first, c.second), 201) << c.first;
  std::map<std::string, std::string> server;  // the server's cards after the step before
  tool_result r;
  int uploads = 0;

  struct step {
    const char *name;
    std::function<void()> run;
  };
  const step steps[] = {
      {"the first sync fills a new book, and sends nothing back",
       [&] {
         server = dav.cards(book);
         r = u.round({}, &uploads);
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         EXPECT_EQ(uploads, 0) << r.out;
         EXPECT_EQ(dav.cards(book), server);
         // Each record is what an import of the card makes of it.
         tool_result imp = u.tool({"import", "--format", "vcard", "--data", "expected.dbf", "cards"});
         EXPECT_EQ(imp.code, 0) << imp.err;
         EXPECT_EQ(read_file(u.file("book.dbf")), read_file(u.file("expected.dbf")));
         EXPECT_EQ(u.records().size(), 4u);
         EXPECT_EQ(phone_of(record_of(u, "Berg")), "(612)555-0147");
       }},
      {"a phone edit, an add and a delete in the program reach the server, the phone's properties kept",
       [&] {
         server = dav.cards(book);
         vt::options o;
         o.cwd = u.home();
         o.args = {"book.dbf"};
         o.env = {"HOME=" + u.home(), "XDG_STATE_HOME=" + u.file("state")};  // the user's journal
         vt::session s(ROSTRA_BIN, o);
         started(s);
         EXPECT_EQ(s.text(2, 7, 4), "Berg") << s.dump();
         s.key("Enter");  // change Berg: the phone, the fourth field
         ASSERT_TRUE(s.wait_text("Change Record")) << s.dump();
         ASSERT_TRUE(s.quiet());
         s.key("Tab"), s.key("Tab"), s.key("Tab");
         s.type("(612)555-0123");
         s.key("F3");
         ASSERT_TRUE(s.quiet());
         s.key("Down"), s.key("Down"), s.key("Down");  // Eriksen
         ASSERT_TRUE(s.quiet());
         s.type("D");
         ASSERT_TRUE(s.quiet());
         s.type("A");
         ASSERT_TRUE(s.wait_text("Add / Insert")) << s.dump();
         s.type("Hall\tPeter\t\t(206)555-0175\t3311 Fremont Ave N\tSeattle WA 98103");
         ASSERT_TRUE(s.quiet());
         s.key("F3");
         ASSERT_TRUE(s.quiet());
         s.type("S");
         s.type("x");  // its message means the save is done
         ASSERT_TRUE(s.wait_text("Wrong key pressed.")) << s.dump();
         s.key("Esc");
         ASSERT_EQ(s.wait_exit(), 0) << s.dump();
         ASSERT_EQ(phone_of(record_of(u, "Berg")), "(612)555-0123");
         ASSERT_EQ(record_of(u, "Eriksen"), "");

         r = u.round();
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         auto now = dav.cards(book);
         EXPECT_EQ(now.size(), 4u);
         std::string href;
         std::string berg = card_of(now, "Berg", &href);
         EXPECT_EQ(href, "berg.vcf");
         EXPECT_EQ(changed_beyond(server.at("berg.vcf"), berg, {"TEL", "REV"}), "");
         for (const char *kept_line : {"EMAIL;", "PHOTO;", "NOTE:Met at", "BDAY:1985-04-12", "item1.X-ABLabel:",
                                       "item2.ADR;", "item2.X-ABADR:us", "ORG:Lakeside Clinic", "X-ABShowAs:PERSON",
                                       "PRODID:-//Apple Inc.//iPhone OS 17.2//EN"})
           EXPECT_TRUE(holds(berg, kept_line)) << kept_line << " in\n" << berg;
         EXPECT_TRUE(holds(berg, "item1.TEL;TYPE=pref:(612)555-0123")) << berg;
         EXPECT_NE(berg.find("(612) 555-0100"), std::string::npos) << berg;  // the other number
         EXPECT_FALSE(now.count("eriksen.vcf"));
         std::string hall = card_of(now, "Hall");
         EXPECT_NE(hall.find("3311 Fremont Ave N"), std::string::npos) << hall;
         EXPECT_TRUE(holds(hall, "UID:urn:uuid:ad0b057a-")) << hall;
         // The deleted card is kept in the state's place.
         bool kept = false;
         for (const auto &f : e2e::files_seen(u.state()))
           if (f.first.find("/deleted/") != std::string::npos && f.second.bytes.find("Eriksen") != std::string::npos)
             kept = true;
         EXPECT_TRUE(kept) << r.out;
       }},
      {"a phone edit on the server comes back into the record",
       [&] {
         server = dav.cards(book);
         std::string c = replaced(server.at("castillo.vcf"), "+1 305-555-0199", "+1 305-555-0142");
         ASSERT_EQ(dav.put(book, "castillo.vcf", c), 201);
         server = dav.cards(book);
         r = u.round({}, &uploads);
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         EXPECT_EQ(phone_of(record_of(u, "Castillo")), "(305)555-0142");
         EXPECT_EQ(uploads, 0) << r.out;
         EXPECT_EQ(dav.cards(book), server);
       }},
      {"a conflict changes neither side and is named, exit 2",
       [&] {
         server = dav.cards(book);
         ASSERT_EQ(dav.put(book, "dubois.vcf", replaced(server.at("dubois.vcf"), "+1 514-555-0123", "+1 514-555-0100")), 201);
         server = dav.cards(book);
         ASSERT_TRUE(u.edit("Dubois", FLD_PHONE, "(514)555-0199"));
         r = u.round({}, &uploads);
         EXPECT_EQ(r.code, 2) << r.out << r.err;
         EXPECT_NE(r.err.find("Dubois"), std::string::npos) << r.err;
         EXPECT_EQ(phone_of(record_of(u, "Dubois")), "(514)555-0199");
         EXPECT_EQ(uploads, 0) << r.out;
         EXPECT_EQ(dav.cards(book), server);
       }},
      {"the same conflict settled with --prefer cards",
       [&] {
         r = u.round({"--prefer", "cards"}, &uploads);
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         EXPECT_EQ(phone_of(record_of(u, "Dubois")), "(514)555-0100");
         EXPECT_EQ(uploads, 0) << r.out;
         EXPECT_EQ(dav.cards(book), server);
       }},
      {"a conflict settled with --prefer book",
       [&] {
         server = dav.cards(book);
         ASSERT_EQ(dav.put(book, "castillo.vcf", replaced(server.at("castillo.vcf"), "+1 305-555-0142", "+1 305-555-0143")),
                   201);
         server = dav.cards(book);
         ASSERT_TRUE(u.edit("Castillo", FLD_PHONE, "(305)555-0144"));
         r = u.round({"--prefer", "book"});
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         EXPECT_EQ(phone_of(record_of(u, "Castillo")), "(305)555-0144");
         std::string c = dav.cards(book).at("castillo.vcf");
         EXPECT_TRUE(holds(c, "TEL;TYPE=cell:(305)555-0144")) << c;
         EXPECT_EQ(changed_beyond(server.at("castillo.vcf"), c, {"TEL", "REV"}), "");
       }},
      {"a record renamed in the book keeps its card",
       [&] {
         server = dav.cards(book);
         std::string href;
         card_of(server, "Hall", &href);
         ASSERT_TRUE(u.edit("Hall", FLD_LNAME, "Hallberg"));
         r = u.round();
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         auto now = dav.cards(book);
         EXPECT_EQ(now.size(), server.size());
         std::string moved;
         std::string hall = card_of(now, "Hallberg", &moved);
         EXPECT_EQ(moved, href);
         EXPECT_EQ(card_of(now, "Hall"), "");
         EXPECT_TRUE(holds(hall, "FN:Peter Hallberg")) << hall;
       }},
      {"khard edits a card of the book's, and the edit comes back",
       [&] {
         tool_result show = u.run({"khard", "-c", u.file("khard.conf"), "show", "--format", "yaml", "Hallberg"});
         ASSERT_EQ(show.code, 0) << show.err;
         std::string yaml = replaced(show.out, "(206)555-0175", "(206)555-0999");
         write_file(u.file("edit.yaml"), replaced(yaml, "Email:\n    home:\n", "Email:\n    home: peter@example.org\n"));
         tool_result ed = u.run({"khard", "-c", u.file("khard.conf"), "edit", "-i", u.file("edit.yaml"), "Hallberg"}, "y\n");
         ASSERT_EQ(ed.code, 0) << ed.out << ed.err;
         r = u.round();
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         EXPECT_EQ(phone_of(record_of(u, "Hallberg")), "(206)555-0999");
         std::string hall = card_of(dav.cards(book), "Hallberg");
         EXPECT_TRUE(holds(hall, "EMAIL;TYPE=home:peter@example.org")) << hall;
       }},
      {"a company added in the book, then its card edited on the phone, comes back whole",
       [&] {
         std::string rec = record("*Acme Widg", "ets GmbH").categ("SUP").phone("(503)555-0188").udate("03/04/24");
         write_file(u.file("book.dbf"), rec + read_file(u.file("book.dbf")));  // "*" sorts first
         r = u.round();
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         std::string href;
         std::string acme = card_of(dav.cards(book), "", &href);  // a company's N is empty
         ASSERT_NE(acme, "") << r.out;
         EXPECT_TRUE(holds(acme, "X-ROSTRA-NAME:*Acme Widg\\;ets GmbH")) << acme;
         // An Android phone edits the card as the server gave it, and puts its own PRODID in.
         acme = line_replaced(acme, "(503)555-0188", "TEL;TYPE=work:+1 503-555-0177");
         acme = line_replaced(acme, "-//ROSTRA//rostra-tool//EN", "PRODID:ez-vcard 0.11.3 (DAVx5/4.3.10-ose)");
         ASSERT_EQ(dav.put(book, href, acme), 201);
         r = u.round();
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         EXPECT_EQ(record_of(u, "*Acme Widg"), "*Acme Widg\tets GmbH\tSUP\t(503)555-0177\t\t\t\t03/04/24");
       }},
      {"a round whose sync is killed after its first card, then the round again: nothing lost or doubled",
       [&] {
         ASSERT_TRUE(u.edit("Castillo", FLD_ADDR1, "900 Ocean Drive"));
         ASSERT_TRUE(u.edit("Hallberg", FLD_PHONE, "(206)555-0100"));
         write_file(u.file("book.dbf"), read_file(u.file("book.dbf")) + record("Ito", "Yuki").phone("(212)555-0198"));
         r = u.round({}, nullptr, "renamed");
         EXPECT_EQ(r.code, 128 + 9) << r.out << r.err;
         r = u.round();
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         auto now = dav.cards(book);
         EXPECT_NE(card_of(now, "Castillo").find(";;900 Ocean Drive;Miami;FL;33131;"), std::string::npos);
         EXPECT_NE(card_of(now, "Hallberg").find("(206)555-0100"), std::string::npos);
         EXPECT_NE(card_of(now, "Ito"), "");
         EXPECT_EQ(u.records().size(), 6u);
       }},
      {"a card added on the phone and one deleted there: a new record, and the record gone (and kept)",
       [&] {
         server = dav.cards(book);
         std::string ito;
         card_of(server, "Ito", &ito);
         ASSERT_EQ(dav.remove(book, ito), 200);
         ASSERT_EQ(dav.put(book, "fischer.vcf",
                           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Fischer;Hanna;;;\r\nFN:Hanna Fischer\r\n"
                           "TEL;TYPE=CELL:312-555-0162\r\nEMAIL;TYPE=INTERNET:hanna@example.com\r\nUID:fischer-0001\r\n"
                           "END:VCARD\r\n"),
                   201);
         r = u.round({}, &uploads);
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         EXPECT_EQ(uploads, 0) << r.out;
         EXPECT_EQ(record_of(u, "Ito"), "");
         EXPECT_EQ(phone_of(record_of(u, "Fischer")), "(312)555-0162");
         bool kept = false;
         for (const auto &f : e2e::files_seen(u.state()))
           if (f.first.find("/deleted/") != std::string::npos && f.second.bytes.compare(0, 4, "Ito ") == 0) kept = true;
         EXPECT_TRUE(kept) << r.out;
       }},
      {"a second sync with nothing changed writes nothing",
       [&] {
         r = u.round();  // whatever the step before left to settle
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         auto cards = e2e::files_seen(u.vdir()), state = e2e::files_seen(u.state());
         auto data = e2e::files_seen(u.home()).at("book.dbf");
         server = dav.cards(book);
         r = u.round({}, &uploads);
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         EXPECT_EQ(uploads, 0) << r.out;
         EXPECT_TRUE(e2e::files_seen(u.vdir()) == cards);
         EXPECT_TRUE(e2e::files_seen(u.state()) == state);
         EXPECT_TRUE(e2e::files_seen(u.home()).at("book.dbf") == data);
         EXPECT_EQ(dav.cards(book), server);
       }},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.name);
    s.run();
    if (HasFatalFailure()) break;
    // After every step: one card on the server for each record, each UID once.
    auto now = dav.cards(book);
    std::set<std::string> uids;
    for (const auto &c : now)
      for (const auto &l : card_lines(c.second))
        if (prop_of(l) == "UID") {
          EXPECT_TRUE(uids.insert(l).second) << l;
        }
    EXPECT_EQ(now.size(), u.records().size());
  }
}

// A phone book as phones hold them: cards the book cannot store (a name in a script code
// page 437 lacks, a card without a name, a second Peter Hall) beside ones it can. The
// documented round runs through every time: each book edit, in the same round and every
// later one, reaches the server, whatever stays refused; and a city line edited in the
// book goes back into the ADR's locality, region and postal code apart.
TEST_F(SyncBesideAPhone, TheRoundGoesThroughBesideCardsTheBookCannotStore) {
  begin("phone");
  if (!begin_ok()) return;
  const char *book = "phone";
  const std::string cjk = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:\u738b;\u5c0f\u660e;;;\r\nFN:\u738b\u5c0f\u660e\r\n"
                          "TEL;TYPE=CELL:+86 138 1234 5678\r\nUID:cjk-0001\r\nEND:VCARD\r\n";
  const std::string nameless = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nTEL:+1 206 555 0111\r\n"
                               "EMAIL:someone@example.org\r\nUID:nameless-0001\r\nEND:VCARD\r\n";
  auto hall = [](const char *uid, const char *tel) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Hall;Peter;;;\r\nFN:Peter Hall\r\nTEL;TYPE=CELL:" + std::string(tel) +
           "\r\nUID:" + uid + "\r\nEND:VCARD\r\n";
  };
  for (const auto &c : {std::make_pair("berg.vcf", ios_berg), std::make_pair("cjk.vcf", cjk),
                        std::make_pair("nameless.vcf", nameless), std::make_pair("hall-1.vcf", hall("hall-1", "+1 206 555 0175")),
                        std::make_pair("hall-2.vcf", hall("hall-2", "+1 503 555 0100"))})
    ASSERT_EQ(dav.put(book, c.first, c.second), 201) << c.first;
  auto berg_on_server = [&] { return dav.cards(book).at("berg.vcf"); };

  tool_result r = u.documented_round();
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(u.records().size(), 2u) << r.out << r.err;  // Berg and one Peter Hall
  // (vdirsyncer names the vdir's files after the UIDs.)
  for (const char *file : {"cjk-0001.vcf", "nameless-0001.vcf"})
    EXPECT_NE(r.err.find(std::string("refused: ") + file), std::string::npos) << r.err;

  // A book edit in each of the next rounds, the city line's postal code, then the phone:
  // uploaded. (The file is written here without the programs' journal, so each round's edit
  // is one field: more at once would be a match the sync is not sure of, and held.)
  std::string before = berg_on_server();
  for (const auto &edit : {std::make_pair(FLD_ADDR2, "Minneapolis MN 55403"), std::make_pair(FLD_PHONE, "(612)555-0123")}) {
    ASSERT_TRUE(u.edit("Berg", edit.first, edit.second));
    r = u.documented_round();
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("3 cards still not in the book"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("refused:"), std::string::npos) << r.err;
  }
  std::string berg = berg_on_server();
  EXPECT_TRUE(holds(berg, "item2.ADR;TYPE=HOME,pref:;;14 Lake Street;Minneapolis;MN;55403;")) << berg;
  EXPECT_TRUE(holds(berg, "item1.TEL;TYPE=pref:(612)555-0123")) << berg;
  EXPECT_EQ(changed_beyond(before, berg, {"TEL", "ADR", "REV"}), "");
  tool_result alone = u.tool({"sync", "cards", "book.dbf"});
  EXPECT_EQ(alone.code, 0) << alone.out << alone.err;  // known refusals are no news

  // The phone changes a card the book cannot store while the book changes another: the
  // changed refusal is news (the sync says 2) and the round still uploads the edit.
  ASSERT_EQ(dav.put(book, "cjk.vcf", replaced(cjk, "+86 138 1234 5678", "+86 138 1234 0000")), 201);
  ASSERT_TRUE(u.edit("Berg", FLD_PHONE, "(612)555-0456"));
  r = u.documented_round();
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("refused: cjk-0001.vcf"), std::string::npos) << r.err;
  EXPECT_TRUE(holds(berg_on_server(), "item1.TEL;TYPE=pref:(612)555-0456")) << berg_on_server();

  // And every later round.
  ASSERT_TRUE(u.edit("Berg", FLD_ADDR1, "15 Lake Street"));
  r = u.documented_round();
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(holds(berg_on_server(), ";;15 Lake Street;Minneapolis;MN;55403;")) << r.out << r.err << berg_on_server();
  EXPECT_EQ(dav.cards(book).size(), 5u);
}

}  // namespace
