// CSV files whose header is not where or what the reader first expects: lines before it,
// no header at all, a column named twice, a company flag column, an all-empty row, a
// header whose name columns the tool does not know; and --columns, which says what the
// columns hold.
#include <gtest/gtest.h>

#include "sample_read.h"
#include "tool_run.h"

namespace {

const char *const berg_rec = "Berg\tAnna\t\t(612)555-0147\t\t\t\t";
const char *const handheld = "Berg,Anna,612 555 0147,Family\r\nRoe,Jo,555-0100,Work\r\n";
// A CRM's own spelling of the name columns, beside a company column the tool knows.
const char *const crm = "Anrede;Famname;Rufname;Firma;Festnetz privat\r\nFrau;Berg;Anna;Acme;0612 555 0147\r\n";

bool has(const std::vector<std::string> &notes, const std::string &part) {
  for (const auto &n : notes)
    if (n.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(ToolCsvHeader, EachShape) {
  struct row {
    const char *shape;
    std::string input, columns;
    std::vector<std::string> kept;
    const char *error;  // a part of why the file is refused, or nullptr
    const char *note;   // a part of a note, or nullptr
  };
  const row rows[] = {
      {"a CRM export with a title, a date line and a blank line before the header",
       "Contacts report,,,,\r\nExported 2024-03-01 09:12,,,,\r\n\r\nFirst Name,Last Name,Company,Phone,Email\r\n"
       "Anna,Berg,Acme,612 555 0147,anna@acme.example\r\n",
       "", {berg_rec}, nullptr, "2 line(s) before the header skipped (from line 1)"},
      {"no header: the first person is no header, the file is refused naming --columns", handheld, "", {},
       "in line 1: no header: the line holds \"612 555 0147\", a phone number", nullptr},
      {"no header and no phone: the category \"Family\" is a value of its column below too, so no header",
       "Berg,Anna,Family\r\nRoe,Jo,Work\r\nCole,Ann,Family\r\n", "", {},
       "in line 1: no header: the line's \"Family\" is a value of its column on line 3 too", nullptr},
      {"the same file read with --columns: its first line is a row, not a header after all",
       "Berg,Anna,Family\r\nRoe,Jo,Work\r\nCole,Ann,Family\r\n", "last,first,category",
       {"Berg\tAnna\t\t\t\t\t\t", "Roe\tJo\t\t\t\t\t\t", "Cole\tAnn\t\t\t\t\t\t"}, nullptr, nullptr},
      {"Catalan Thunderbird: \"Nom\" beside \"Cognoms\" is the first name (French Outlook's last name)",
       "Nom,Cognoms,Tel\xC3\xA8" "fon particular\r\nAnna,Berg,612 555 0147\r\n", "", {berg_rec}, nullptr, nullptr},
      {"French Outlook: \"Nom\" beside \"Pr\xC3\xA9nom\" is the last name",
       "Pr\xC3\xA9nom;Nom;T\xC3\xA9l\xC3\xA9phone (domicile)\r\nAnna;Berg;612 555 0147\r\n", "", {berg_rec}, nullptr,
       nullptr},
      {"Brazilian Thunderbird: \"Apelido\" (Portugal's last name) is the nickname after \"Sobrenome\"",
       "Primeiro nome,Sobrenome,Apelido,Telefone residencial\r\nAnna,Berg,Aninha,612 555 0147\r\n", "", {berg_rec},
       nullptr, "columns named again, left out (the first of each fills its field): \"Apelido\" (column 3)"},
      {"German Outlook: \"Ort\" (its Location) beside \"Ort privat\" is no city; the business address is taken",
       "Vorname;Nachname;Ort privat;Stra\xC3\x9F" "e gesch\xC3\xA4" "ftlich;Ort gesch\xC3\xA4" "ftlich;Ort\r\n"
       "Anna;Berg;;1 Main St;Springfield;Raum 3.14\r\n",
       "", {"Berg\tAnna\t\t\t1 Main St\tSpringfield\t\t"}, nullptr, "a record has no field for them: \"Ort\""},
      {"Swedish Outlook saved with ';': its names hold commas, the ';' split names more columns",
       "F\xC3\xB6rnamn;Efternamn;Gatuadress, hem;Hemort;Mobiltelefon\r\nAnna;Berg;1 Main St;Springfield;612 555 0147\r\n",
       "", {"Berg\tAnna\t\t(612)555-0147\t1 Main St\tSpringfield\t\t"}, nullptr, nullptr},
      {"the header again (two exports joined): skipped",
       "Last name,First name,Phone\r\nBerg,Anna,612 555 0147\r\nLast Name,First Name,Phone\r\nRoe,Jo,555-0100\r\n", "",
       {berg_rec, "Roe\tJo\t\t555-0100\t\t\t\t"}, nullptr, "in line 3: the header again, skipped"},
      {"no header, read with --columns; a column past them left out", handheld, "last,first,phone",
       {berg_rec, "Roe\tJo\t\t555-0100\t\t\t\t"}, nullptr, "in line 1: values past the 3 columns that --columns names"},
      {"--columns with an empty column; a ';' file without a header", "Berg;x;Anna;612 555 0147\r\n", "last,,first,phone",
       {berg_rec}, nullptr, nullptr},
      {"--columns for a file without a header, though it has one: the header skipped",
       "Last name,First name,Phone\r\nBerg,Anna,612 555 0147\r\n", "last,first,phone", {berg_rec}, nullptr,
       "in line 1: a header line, skipped"},
      {"a column named twice: the first fills the field",
       "Last Name,First Name,Mobile Phone,Home Phone,Last Name,First Name,Mobile Phone\r\n"
       "Berg,Anna,,612 555 0147,Berg-Roe,Jo,555-0199\r\n",
       "", {berg_rec}, nullptr,
       "columns named again, left out (the first of each fills its field): \"Last Name\" (column 5), "
       "\"First Name\" (column 6), \"Mobile Phone\" (column 7)"},
      {"an Is Company column beside the name",
       "Name,Company,Is Company,Phone\r\nAnna Berg,,0,612 555 0147\r\nWidget Works,,1,555-0100\r\nJo Roe,Acme,no,\r\n",
       "", {berg_rec, "*Widget Wo\trks\t\t555-0100\t\t\t\t", "Roe\tJo\t\t\t\t\t\t"}, nullptr, nullptr},
      {"company? beside Company; a Type of organization",
       "Last,First,Company,company?,Type\r\nWorks,Widget,Widget Works,yes,\r\nCole,Ann,,,organization\r\n", "",
       {"*Widget Wo\trks\t\t\t\t\t\t", "*Ann Cole\t\t\t\t\t\t\t"}, nullptr, nullptr},
      {"Odoo's Is a company", "Name,Is a company,Related company,City\r\nWidget Works,1,,\r\nAnna Berg,0,Widget Works,\r\n",
       "", {"*Widget Wo\trks\t\t\t\t\t\t", "Berg\tAnna\t\t\t\t\t\t"}, nullptr, nullptr},
      {"Odoo's Company Type", "Name,Company Type,Phone\r\nAcme Widgets,Company,\r\nJo Roe,Individual,\r\n", "",
       {"*Acme Widg\tets\t\t\t\t\t\t", "Roe\tJo\t\t\t\t\t\t"}, nullptr, nullptr},
      {"an all-empty last row is nothing", "Last name,First name,Phone\r\nBerg,Anna,612 555 0147\r\n,,\r\n \t, ,\r\n",
       "", {berg_rec}, nullptr, nullptr},
      {"no name column the tool knows: refused, the unknown ones named, never stored as the company", crm, "", {},
       "no column holds a person's name; the columns the tool does not know: \"Anrede\", \"Famname\", \"Rufname\", "
       "\"Festnetz privat\"",
       nullptr},
      {"read with --columns; a phone in a column left out is named", crm, "Famname=last, Rufname=first",
       {"Berg\tAnna\t\t\t\t\t\t"}, nullptr,
       "in line 2: column \"Festnetz privat\" is left out but holds what looks like a phone number, \"0612 555 0147\"; "
       "--columns 'Festnetz privat=phone' reads it"},
      {"--columns naming a column the header lacks", crm, "Famname=last,Vorname=first", {},
       "--columns names \"Vorname\", which the header does not have", nullptr},
      {"a company as the only name still comes in", "Last name,First name,Company\r\n,,Acme Widgets\r\n", "",
       {"*Acme Widg\tets\t\t\t\t\t\t"}, nullptr, nullptr},
      {"empty name columns, a company and a display name: the person",
       "First Name,Last Name,Display Name,Company\r\n,,Anna Berg,Acme\r\n", "", {"Berg\tAnna\t\t\t\t\t\t"}, nullptr,
       nullptr},
  };
  for (const auto &r : rows) {
    read_opts o;
    o.columns = r.columns;
    sample_result got = read_sample("csv", r.input, o);
    if (r.error) {
      EXPECT_NE(got.error.find(r.error), std::string::npos) << r.shape << ": " << got.error;
      EXPECT_NE(got.error.find("--columns"), std::string::npos) << r.shape << ": " << got.error;
      EXPECT_TRUE(got.kept.empty()) << r.shape;
      continue;
    }
    EXPECT_EQ(got.error, "") << r.shape;
    EXPECT_EQ(got.kept, r.kept) << r.shape;
    EXPECT_EQ(got.refused, std::vector<std::string>()) << r.shape;
    if (r.note) EXPECT_TRUE(has(got.notes, r.note)) << r.shape << ": " << ::testing::PrintToString(got.notes);
  }
}

// The option as a user gives it: a file without a header refused (exit 1, --columns named),
// then read with it; a wrong --columns is wrong usage.
TEST(ToolCsvHeader, ColumnsOption) {
  temp_dir d;
  write_file(d.file("phone.csv"), handheld);
  tool_result r = run_tool({"import", "--format", "csv", "phone.csv"}, d.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--columns last,first"), std::string::npos) << r.err;
  r = run_tool({"import", "--format", "csv", "--columns", "last,first,phone", "phone.csv"}, d.path);
  EXPECT_EQ(r.code, 0) << r.err;
  r = run_tool({"query", "Roe"}, d.path);
  EXPECT_EQ(r.out, "Roe\tJo\t\t555-0100\t\t\t\t\n");
  struct { std::vector<std::string> args; const char *error; } wrong[] = {
      {{"--columns", "last,nickname"}, "\"nickname\" is no field"},
      {{"--columns", "Nom=last,first"}, "not both"},
      {{"--columns=last", "--format", "vcard"}, "--columns is for --format csv"},
  };
  for (const auto &w : wrong) {
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), w.args.begin(), w.args.end());
    if (args.size() < 4) args.insert(args.end(), {"--format", "csv"});
    args.push_back("phone.csv");
    r = run_tool(args, d.path);
    EXPECT_EQ(r.code, 1) << w.error;
    EXPECT_NE(r.err.find(w.error), std::string::npos) << r.err;
  }
}
