// The sync beside a phone tells people apart, with the real programs (a private Radicale,
// vdirsyncer, rostra-tool, the program): a rename with an edit made in the program keeps
// the person's card (a person and a company), two people of one name keep their own cards,
// one name new on each side is two people, and a book put back with cp deletes nothing.
#include <gtest/gtest.h>

#include <functional>

#include "carddav.h"
#include "fixture.h"
#include "round.h"
#include "vt.h"

namespace {

using e2e::card_of;
using e2e::changed_beyond;
using e2e::holds;
using e2e::phone_of;
using e2e::record_of;
using e2e::replaced;

// An iPhone's card: a grouped phone with its label, a second phone, an e-mail, a note, a
// birthday, a photo.
const std::string ios_berg =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.2//EN\r\nN:Berg;Anna;;;\r\nFN:Anna Berg\r\n"
    "item1.TEL;type=pref:+1 (612) 555-0147\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\nTEL;type=HOME;type=VOICE:(612) 555-0100\r\n"
    "EMAIL;type=INTERNET;type=HOME:anna@example.org\r\nitem2.ADR;type=HOME:;;14 Lake Street;Minneapolis;MN;55401;\r\n"
    "NOTE:Met at the Duluth conference\r\nBDAY:1985-04-12\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDA\r\n"
    " sLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA\r\n"
    " /8QAFAABAAAAAAAAAAAAAAAAAAAACf/EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8AKp//2Q==\r\n"
    "UID:6B29FC40-CA47-1067-B31D-00DD010662DA\r\nEND:VCARD\r\n";

// Adds nothing to the shared fixture but a suite name of its own; dav, the server, and u, the
// user's files and programs, come from rounds_test.
class SyncTellsPeopleApart : public e2e::rounds_test {};

// The steps are one history, not separate cases: each starts from the book and the server's cards
// as the one before left them, so none can be moved or run alone.
TEST_F(SyncTellsPeopleApart, EachRecordKeepsItsOwnCard) {
  begin("contacts");
  if (!begin_ok()) return;
  const char *book = "contacts";
  ASSERT_EQ(dav.put(book, "berg.vcf", ios_berg), 201);
  // The company's name fills the ten characters of the first name field and runs on into the
  // second: "*Acme Widg" + "ets GmbH".
  const std::string acme = record("*Acme Widg", "ets GmbH").categ("SUP").phone("(503)555-0188").addr1("5 Mill Road");
  const record john1 = record("Smith", "John").phone("(206)555-0101").addr1("1 First Ave").addr2("Seattle WA");
  const record john2 = record("Smith", "John").phone("(503)555-0202").addr1("2 Second St").addr2("Portland OR");
  // Berg is not written here: her record comes from the phone's card in the first round, while the
  // other three go up as new cards.
  write_file(u.file("book.dbf"), acme + john1 + john2);
  tool_result r = u.round();
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // The phone gives each John Smith an e-mail of his own.
  std::map<std::string, std::string> server = dav.cards(book);
  // The uploads choose the names of the new cards, and the two share a person's name, so the
  // street is what finds each one.
  std::string j1_href, j2_href;
  for (const auto &c : server) {
    if (c.second.find("1 First Ave") != std::string::npos) j1_href = c.first;
    if (c.second.find("2 Second St") != std::string::npos) j2_href = c.first;
  }
  // An empty href would make server.at below throw instead of failing with a message.
  ASSERT_FALSE(j1_href.empty() || j2_href.empty());
  for (const auto &h : {std::make_pair(j1_href, "john@seattle.example"), std::make_pair(j2_href, "john@portland.example")})
    ASSERT_EQ(dav.put(book, h.first, replaced(server.at(h.first), "END:VCARD", std::string("EMAIL:") + h.second + "\r\nEND:VCARD")), 201);
  // The e-mails are settled before the steps begin, so that later rounds see them as old. From
  // here on they mark whose card is whose.
  ASSERT_EQ(u.round().code, 0);
  int uploads = 0;
  // The program's forms: F3 stores, S saves, and its message for a wrong key says the save is done.
  auto in_program = [&](const std::function<void(vt::session &)> &keys) {
    vt::options o;
    o.cwd = u.home();
    o.args = {"book.dbf"};
    // The program keeps its journal under this directory. A book file written without it should
    // change one field per record and round, or the sync holds the edit as an unsure match; a
    // rename with a new number is therefore made in the program.
    o.env = {"HOME=" + u.home(), "XDG_STATE_HOME=" + u.file("state")};
    vt::session s(ROSTRA_BIN, o);
    started(s);
    // A fatal assertion inside keys leaves only keys: the saving below still runs, and the loop
    // over the steps stops the test afterwards.
    keys(s);
    s.type("S");
    s.type("x");
    ASSERT_TRUE(s.wait_text("Wrong key pressed.")) << s.dump();
    s.key("Esc");
    ASSERT_EQ(s.wait_exit(), 0) << s.dump();
  };
  // The Tabs are counted from where the cursor stands once the name is typed: 3 for "Lund", 2 for
  // "*Acme Tool". Both names are as long as those they replace, so no old letters can remain.
  auto change = [](vt::session &s, const std::string &name, int tabs_to_phone, const std::string &phone) {
    s.key("Enter");
    ASSERT_TRUE(s.wait_text("Change Record")) << s.dump();
    ASSERT_TRUE(s.quiet());
    s.type(name);
    for (int i = 0; i < tabs_to_phone; ++i) s.key("Tab");
    s.type(phone);
    s.key("F3");
    ASSERT_TRUE(s.quiet());
  };
  struct step {
    const char *name;
    std::function<void()> run;
  };
  // The lambdas share server, r and uploads by reference; a step that compares with server must
  // fetch it again first.
  const step steps[] = {
      {"a person and a company each renamed and given a new number in the program keep their cards",
       [&] {
         server = dav.cards(book);
         std::string acme_href;
         // A company's N is empty, so the empty name finds its card.
         card_of(server, "", &acme_href);
         in_program([&](vt::session &s) {
           change(s, "*Acme Tool", 2, "(503)555-0177");  // the list: *Acme, Berg, Smith, Smith
           // The renamed company still sorts first, so one Down from it reaches Berg.
           s.key("Down");
           ASSERT_TRUE(s.quiet());
           change(s, "Lund", 3, "(612)555-0999");
         });
         r = u.round();
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         auto now = dav.cards(book);
         // The count shows only that nothing was doubled or lost. A rename sent as a delete and an
         // add would pass it too; the unchanged href below rules that out.
         EXPECT_EQ(now.size(), server.size());
         std::string href;
         std::string lund = card_of(now, "Lund", &href);
         EXPECT_EQ(href, "berg.vcf") << r.out;
         EXPECT_EQ(changed_beyond(server.at("berg.vcf"), lund, {"N", "FN", "TEL", "REV"}), "");
         EXPECT_TRUE(holds(lund, "item1.TEL;TYPE=pref:(612)555-0999")) << lund;
         for (const char *kept_line : {"EMAIL;", "PHOTO;", "NOTE:Met at", "BDAY:1985-04-12", "(612) 555-0100"})
           EXPECT_TRUE(holds(lund, kept_line)) << kept_line << " in\n" << lund;
         // Looked up with count first, so a card that is gone fails the checks with the round's
         // output rather than throwing.
         std::string tool_card = now.count(acme_href) ? now.at(acme_href) : "";
         EXPECT_TRUE(holds(tool_card, "X-ROSTRA-NAME:*Acme Tool\\;ets GmbH")) << r.out << tool_card;
         EXPECT_TRUE(holds(tool_card, "(503)555-0177")) << tool_card;
       }},
      {"two John Smiths both edited, one deleted and added again: each card keeps its own person",
       [&] {
         std::string data = read_file(u.file("book.dbf"));
         // One John gets a new number and keeps his street, the other a new street and keeps his
         // number: the name alone cannot pair them, the unchanged field can.
         std::string kept_recs, j1 = record(john1).phone("(206)555-0777"), j2 = record(john2).addr1("8 Oak St");
         // The file is a plain run of records of RECLEN bytes. The blank in "Smith " is the
         // field's padding, so a longer name such as Smithson would not match.
         for (std::size_t at = 0; at < data.size(); at += RECLEN)
           if (data.compare(at, 6, "Smith ") != 0) kept_recs += data.substr(at, RECLEN);
         write_file(u.file("book.dbf"), kept_recs + j1);  // the second one deleted
         write_file(u.file("book.dbf"), kept_recs + j1 + j2);  // and added again
         r = u.round();
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         auto now = dav.cards(book);
         ASSERT_TRUE(now.count(j1_href) && now.count(j2_href)) << r.out << r.err;
         // Each card is checked for its e-mail, the edited field and the untouched one, so two
         // swapped cards would fail even though both names are right.
         EXPECT_TRUE(holds(now.at(j1_href), "john@seattle.example"));
         EXPECT_TRUE(holds(now.at(j1_href), "(206)555-0777")) << now.at(j1_href);
         EXPECT_TRUE(holds(now.at(j1_href), "1 First Ave")) << now.at(j1_href);
         EXPECT_TRUE(holds(now.at(j2_href), "john@portland.example"));
         EXPECT_TRUE(holds(now.at(j2_href), "8 Oak St")) << now.at(j2_href);
         EXPECT_TRUE(holds(now.at(j2_href), "(503)555-0202")) << now.at(j2_href);
       }},
      {"one name new in the book and on the phone: two people, the phone's refused and named, never paired",
       [&] {
         in_program([&](vt::session &s) {
           s.type("A");
           ASSERT_TRUE(s.wait_text("Add / Insert")) << s.dump();
           s.type("Novak\tEva\t\t(617)555-0131\t77 Beacon Street");
           ASSERT_TRUE(s.quiet());
           s.key("F3");
           ASSERT_TRUE(s.quiet());
         });
         const std::string phone_eva =
             "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Novak;Eva;;;\r\nFN:Eva Novak\r\nTEL;TYPE=CELL:(415) 555-0199\r\n"
             "EMAIL:eva@example.net\r\nUID:eva-on-the-phone\r\nEND:VCARD\r\n";
         ASSERT_EQ(dav.put(book, "eva.vcf", phone_eva), 201);
         r = u.round();
         EXPECT_EQ(r.code, 2) << r.out << r.err;
         // The refusal names the vdir's file, which vdirsyncer calls after the UID, not the
         // server's eva.vcf.
         EXPECT_NE(r.err.find("refused: eva-on-the-phone.vcf: \"Novak, Eva\""), std::string::npos) << r.err;
         EXPECT_EQ(phone_of(record_of(u, "Novak")), "(617)555-0131");
         auto now = dav.cards(book);
         EXPECT_TRUE(holds(now.at("eva.vcf"), "(415) 555-0199")) << now.at("eva.vcf");
         // Five records (the company, Lund, two Smiths, the book's Eva) against six cards: the
         // refused one stays on the server.
         EXPECT_EQ(now.size(), u.records().size() + 1);
         // The phone gives its Eva another name: she comes in as a record of her own.
         ASSERT_EQ(dav.put(book, "eva.vcf", replaced(phone_eva, "N:Novak;Eva;", "N:Novak;Eva Maria;")), 201);
         // Only N was changed and FN still reads Eva Novak, so it is N that makes her a different
         // person to the book.
         r = u.round();
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         EXPECT_EQ(u.records().size(), dav.cards(book).size());
       }},
      {"a book put back with cp is a first sync: nothing deleted or doubled, the phone's edit not reverted",
       [&] {
         // The copy is taken before the phone's changes: it has Lund's number as 0999 and no Ito.
         // Put back later, it must not look like an edit to 0999 and a deletion of Ito.
         ASSERT_EQ(u.run({"cp", "book.dbf", "backup.dbf"}).code, 0);
         server = dav.cards(book);
         ASSERT_EQ(dav.put(book, "berg.vcf", replaced(server.at("berg.vcf"), "(612)555-0999", "(612)555-0123")), 201);
         ASSERT_EQ(dav.put(book, "ito.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ito;Yuki;;;\r\nFN:Yuki Ito\r\nTEL:(212)555-0198\r\n"
                                             "UID:ito-1\r\nEND:VCARD\r\n"),
                   201);
         ASSERT_EQ(u.round().code, 0);
         ASSERT_EQ(phone_of(record_of(u, "Lund")), "(612)555-0123");
         ASSERT_EQ(u.run({"cp", "backup.dbf", "book.dbf"}).code, 0);
         // Fetched again after the round that took in 0123 and Ito, as this is the state the
         // restored book must leave alone.
         server = dav.cards(book);
         r = u.round({}, &uploads);
         EXPECT_NE(r.out.find("first sync"), std::string::npos) << r.out;
         EXPECT_EQ(r.code, 2) << r.out << r.err;  // Lund's number: a conflict, named
         EXPECT_NE(r.err.find("conflict: Lund"), std::string::npos) << r.err;
         EXPECT_EQ(uploads, 0) << r.out;
         EXPECT_EQ(dav.cards(book), server);
         EXPECT_NE(record_of(u, "Ito"), "");
         r = u.round({"--prefer", "cards"});
         EXPECT_EQ(r.code, 0) << r.out << r.err;
         EXPECT_EQ(phone_of(record_of(u, "Lund")), "(612)555-0123");
       }},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.name);
    s.run();
    // An ASSERT in a step returns only from its lambda, so the loop has to ask; the later steps
    // would build on a broken state.
    if (HasFatalFailure()) break;
    auto now = dav.cards(book);
    // The semicolon after Eva matters: "N:Novak;Eva;;;" is skipped, while "N:Novak;Eva Maria;;;"
    // has a record of its own and is counted, six cards to six records after the third step.
    if (now.count("eva.vcf") && holds(now.at("eva.vcf"), "N:Novak;Eva;")) continue;  // the refused one
    EXPECT_EQ(now.size(), u.records().size());
  }
}

}  // namespace
