// The column names that other programs' CSV headers give each field, in one table: English
// variants (Yahoo's "First"/"Last", "firstName", "Zip", ...) and the names of Outlook's
// exports in German, Japanese, French, Spanish, Dutch and Italian. Names are compared
// with case, blanks and punctuation ignored ("First_Name" is "first name"). Google's,
// Outlook's English and Thunderbird's headers, with their numbered and set columns, are
// read by csv_map.cpp.
#include "csv/csv.h"
#include "layout.h"

namespace {

struct known {
  const char *name;
  col_kind kind;
  int field, rank, part;
};

constexpr col_kind F = col_kind::field, FULL = col_kind::full_name, ORG = col_kind::org,
                   CAT = col_kind::categories, TEL = col_kind::phone, ADR = col_kind::address;

// Phone ranks follow csv_map.cpp's: 100 primary, 101 mobile, 103 home, 104 work, 107 other,
// faxes from 117. Address sets: 100 the only one, 101 home, 102 work, 103 other.
const known names[] = {
    // first names
    {"First", F, FLD_FNAME, 0, 0}, {"First Name", F, FLD_FNAME, 0, 0}, {"Given", F, FLD_FNAME, 0, 0},
    {"Forename", F, FLD_FNAME, 0, 0}, {"Vorname", F, FLD_FNAME, 0, 0}, {"\xE5\x90\x8D", F, FLD_FNAME, 0, 0},  // 名
    {"Pr\xC3\xA9nom", F, FLD_FNAME, 0, 0}, {"Nombre", F, FLD_FNAME, 0, 0}, {"Voornaam", F, FLD_FNAME, 0, 0},
    {"Nome", F, FLD_FNAME, 0, 0},
    // last names
    {"Last", F, FLD_LNAME, 0, 0}, {"Last Name", F, FLD_LNAME, 0, 0}, {"Family", F, FLD_LNAME, 0, 0},
    {"Nachname", F, FLD_LNAME, 0, 0}, {"\xE5\xA7\x93", F, FLD_LNAME, 0, 0},  // 姓
    {"Nom", F, FLD_LNAME, 0, 0}, {"Apellidos", F, FLD_LNAME, 0, 0}, {"Apellido", F, FLD_LNAME, 0, 0},
    {"Achternaam", F, FLD_LNAME, 0, 0}, {"Cognome", F, FLD_LNAME, 0, 0},
    // whole names and companies
    {"Formatted Name", FULL, 0, 0, 0}, {"\xE5\x90\x8D\xE5\x89\x8D", FULL, 0, 0, 0},  // 名前
    {"Company Name", ORG, 0, 0, 0}, {"Organisation", ORG, 0, 0, 0}, {"Firma", ORG, 0, 0, 0},
    {"\xE4\xBC\x9A\xE7\xA4\xBE\xE5\x90\x8D", ORG, 0, 0, 0},  // 会社名
    {"Soci\xC3\xA9t\xC3\xA9", ORG, 0, 0, 0}, {"Compa\xC3\xB1\xC3\xAD" "a", ORG, 0, 0, 0}, {"Empresa", ORG, 0, 0, 0},
    {"Bedrijf", ORG, 0, 0, 0}, {"Societ\xC3\xA0", ORG, 0, 0, 0},
    // categories
    {"Category", CAT, 0, 0, 0}, {"Group", CAT, 0, 0, 0}, {"Groups", CAT, 0, 0, 0}, {"Tags", CAT, 0, 0, 0},
    {"Kategorien", CAT, 0, 0, 0}, {"\xE5\x88\x86\xE9\xA1\x9E", CAT, 0, 0, 0},  // 分類
    {"Cat\xC3\xA9gories", CAT, 0, 0, 0}, {"Categor\xC3\xAD" "as", CAT, 0, 0, 0},
    // phones
    {"Phone", TEL, 0, 100, 0}, {"Phone Number", TEL, 0, 100, 0}, {"Telephone", TEL, 0, 100, 0},
    {"Tel", TEL, 0, 100, 0}, {"Primary", TEL, 0, 100, 0}, {"Haupttelefon", TEL, 0, 100, 0},
    {"Telefon", TEL, 0, 100, 0}, {"\xE9\x9B\xBB\xE8\xA9\xB1", TEL, 0, 100, 0},  // 電話
    {"\xE9\x9B\xBB\xE8\xA9\xB1\xE7\x95\xAA\xE5\x8F\xB7", TEL, 0, 100, 0},  // 電話番号
    {"Mobile", TEL, 0, 101, 0}, {"Cell", TEL, 0, 101, 0}, {"Cell Phone", TEL, 0, 101, 0},
    {"Cellular", TEL, 0, 101, 0}, {"Mobiltelefon", TEL, 0, 101, 0}, {"Mobil", TEL, 0, 101, 0},
    {"Handy", TEL, 0, 101, 0}, {"\xE6\x90\xBA\xE5\xB8\xAF\xE9\x9B\xBB\xE8\xA9\xB1", TEL, 0, 101, 0},  // 携帯電話
    {"T\xC3\xA9l. mobile", TEL, 0, 101, 0}, {"Tel\xC3\xA9" "fono m\xC3\xB3vil", TEL, 0, 101, 0},
    {"Mobiele telefoon", TEL, 0, 101, 0}, {"Cellulare", TEL, 0, 101, 0}, {"Mobiltelefon 2", TEL, 0, 102, 0},
    {"Home", TEL, 0, 103, 0}, {"Telefon privat", TEL, 0, 103, 0}, {"\xE8\x87\xAA\xE5\xAE\x85\xE9\x9B\xBB\xE8\xA9\xB1", TEL, 0, 103, 0},  // 自宅電話
    {"T\xC3\xA9l\xC3\xA9phone (domicile)", TEL, 0, 103, 0}, {"Tel\xC3\xA9" "fono particular", TEL, 0, 103, 0},
    {"Telefoon thuis", TEL, 0, 103, 0}, {"Telefono abitazione", TEL, 0, 103, 0},
    {"Work", TEL, 0, 104, 0}, {"Telefon gesch\xC3\xA4" "ftlich", TEL, 0, 104, 0},
    {"\xE4\xBC\x9A\xE7\xA4\xBE\xE9\x9B\xBB\xE8\xA9\xB1", TEL, 0, 104, 0},  // 会社電話
    {"\xE5\x8B\xA4\xE5\x8B\x99\xE5\x85\x88\xE9\x9B\xBB\xE8\xA9\xB1", TEL, 0, 104, 0},  // 勤務先電話
    {"T\xC3\xA9l\xC3\xA9phone (bureau)", TEL, 0, 104, 0}, {"Tel\xC3\xA9" "fono del trabajo", TEL, 0, 104, 0},
    {"Telefoon op werk", TEL, 0, 104, 0}, {"Telefono ufficio", TEL, 0, 104, 0},
    {"Telefon privat 2", TEL, 0, 105, 0}, {"Telefon gesch\xC3\xA4" "ftlich 2", TEL, 0, 106, 0},
    {"Other", TEL, 0, 107, 0}, {"Weiteres Telefon", TEL, 0, 107, 0}, {"Yahoo Phone", TEL, 0, 107, 0},
    {"Autotelefon", TEL, 0, 108, 0}, {"Telefon Firma", TEL, 0, 109, 0}, {"Pager", TEL, 0, 116, 0},
    {"Fax privat", TEL, 0, 117, 0}, {"Fax gesch\xC3\xA4" "ftlich", TEL, 0, 118, 0}, {"Weiteres Fax", TEL, 0, 119, 0},
    {"Fax", TEL, 0, 119, 0},
    // addresses without a set
    {"Address", ADR, 0, 100, A_STREET}, {"Street", ADR, 0, 100, A_STREET}, {"Street Address", ADR, 0, 100, A_STREET},
    {"Address 1", ADR, 0, 100, A_STREET}, {"Address Line 1", ADR, 0, 100, A_STREET},
    {"Address 2", ADR, 0, 100, A_STREET2}, {"Address Line 2", ADR, 0, 100, A_STREET2},
    {"Street 2", ADR, 0, 100, A_STREET2}, {"Stra\xC3\x9F" "e", ADR, 0, 100, A_STREET},
    {"Strasse", ADR, 0, 100, A_STREET}, {"Adresse", ADR, 0, 100, A_STREET},
    {"\xE4\xBD\x8F\xE6\x89\x80", ADR, 0, 100, A_STREET},  // 住所
    {"City", ADR, 0, 100, A_CITY}, {"Town", ADR, 0, 100, A_CITY}, {"Ort", ADR, 0, 100, A_CITY},
    {"Stadt", ADR, 0, 100, A_CITY}, {"\xE5\xB8\x82\xE5\x8C\xBA\xE7\x94\xBA\xE6\x9D\x91", ADR, 0, 100, A_CITY},  // 市区町村
    {"Ville", ADR, 0, 100, A_CITY}, {"Ciudad", ADR, 0, 100, A_CITY}, {"Plaats", ADR, 0, 100, A_CITY},
    {"State", ADR, 0, 100, A_REGION}, {"Province", ADR, 0, 100, A_REGION}, {"Region", ADR, 0, 100, A_REGION},
    {"County", ADR, 0, 100, A_REGION}, {"Bundesland", ADR, 0, 100, A_REGION},
    {"\xE9\x83\xBD\xE9\x81\x93\xE5\xBA\x9C\xE7\x9C\x8C", ADR, 0, 100, A_REGION},  // 都道府県
    {"Zip", ADR, 0, 100, A_POSTAL}, {"Zip Code", ADR, 0, 100, A_POSTAL}, {"Postal Code", ADR, 0, 100, A_POSTAL},
    {"Postcode", ADR, 0, 100, A_POSTAL}, {"PLZ", ADR, 0, 100, A_POSTAL}, {"Postleitzahl", ADR, 0, 100, A_POSTAL},
    {"\xE9\x83\xB5\xE4\xBE\xBF\xE7\x95\xAA\xE5\x8F\xB7", ADR, 0, 100, A_POSTAL},  // 郵便番号
    {"Code postal", ADR, 0, 100, A_POSTAL}, {"Country", ADR, 0, 100, A_COUNTRY}, {"Land", ADR, 0, 100, A_COUNTRY},
    {"Country/Region", ADR, 0, 100, A_COUNTRY}, {"\xE5\x9B\xBD/\xE5\x9C\xB0\xE5\x9F\x9F", ADR, 0, 100, A_COUNTRY},  // 国/地域
    {"Pays", ADR, 0, 100, A_COUNTRY},
    // Outlook in German: the home ("privat"), business ("gesch\xC3\xA4ftlich") and other sets
    {"Stra\xC3\x9F" "e privat", ADR, 0, 101, A_STREET}, {"Stra\xC3\x9F" "e privat 2", ADR, 0, 101, A_STREET2},
    {"Stra\xC3\x9F" "e privat 3", ADR, 0, 101, A_STREET3}, {"Ort privat", ADR, 0, 101, A_CITY},
    {"Bundesland/Kanton privat", ADR, 0, 101, A_REGION}, {"Region privat", ADR, 0, 101, A_REGION},
    {"Postleitzahl privat", ADR, 0, 101, A_POSTAL}, {"Land/Region privat", ADR, 0, 101, A_COUNTRY},
    {"Land privat", ADR, 0, 101, A_COUNTRY}, {"Postfach privat", ADR, 0, 101, A_POBOX},
    {"Stra\xC3\x9F" "e gesch\xC3\xA4" "ftlich", ADR, 0, 102, A_STREET},
    {"Stra\xC3\x9F" "e gesch\xC3\xA4" "ftlich 2", ADR, 0, 102, A_STREET2},
    {"Stra\xC3\x9F" "e gesch\xC3\xA4" "ftlich 3", ADR, 0, 102, A_STREET3},
    {"Ort gesch\xC3\xA4" "ftlich", ADR, 0, 102, A_CITY}, {"Region gesch\xC3\xA4" "ftlich", ADR, 0, 102, A_REGION},
    {"Bundesland/Kanton gesch\xC3\xA4" "ftlich", ADR, 0, 102, A_REGION},
    {"Postleitzahl gesch\xC3\xA4" "ftlich", ADR, 0, 102, A_POSTAL},
    {"Land/Region gesch\xC3\xA4" "ftlich", ADR, 0, 102, A_COUNTRY}, {"Land gesch\xC3\xA4" "ftlich", ADR, 0, 102, A_COUNTRY},
    {"Weitere Stra\xC3\x9F" "e", ADR, 0, 103, A_STREET}, {"Weiterer Ort", ADR, 0, 103, A_CITY},
    {"Weitere Postleitzahl", ADR, 0, 103, A_POSTAL}, {"Weiteres/r Land/Region", ADR, 0, 103, A_COUNTRY},
    // Outlook in Japanese: the home (自宅) and business (会社) sets
    {"\xE7\x95\xAA\xE5\x9C\xB0 (\xE8\x87\xAA\xE5\xAE\x85)", ADR, 0, 101, A_STREET},  // 番地 (自宅)
    {"\xE7\x95\xAA\xE5\x9C\xB0 2 (\xE8\x87\xAA\xE5\xAE\x85)", ADR, 0, 101, A_STREET2},
    {"\xE5\xB8\x82\xE7\x94\xBA\xE6\x9D\x91 (\xE8\x87\xAA\xE5\xAE\x85)", ADR, 0, 101, A_CITY},  // 市町村 (自宅)
    {"\xE9\x83\xBD\xE9\x81\x93\xE5\xBA\x9C\xE7\x9C\x8C (\xE8\x87\xAA\xE5\xAE\x85)", ADR, 0, 101, A_REGION},
    {"\xE9\x83\xB5\xE4\xBE\xBF\xE7\x95\xAA\xE5\x8F\xB7 (\xE8\x87\xAA\xE5\xAE\x85)", ADR, 0, 101, A_POSTAL},
    {"\xE5\x9B\xBD/\xE5\x9C\xB0\xE5\x9F\x9F (\xE8\x87\xAA\xE5\xAE\x85)", ADR, 0, 101, A_COUNTRY},
    {"\xE7\x95\xAA\xE5\x9C\xB0 (\xE4\xBC\x9A\xE7\xA4\xBE)", ADR, 0, 102, A_STREET},  // 番地 (会社)
    {"\xE7\x95\xAA\xE5\x9C\xB0 2 (\xE4\xBC\x9A\xE7\xA4\xBE)", ADR, 0, 102, A_STREET2},
    {"\xE5\xB8\x82\xE7\x94\xBA\xE6\x9D\x91 (\xE4\xBC\x9A\xE7\xA4\xBE)", ADR, 0, 102, A_CITY},
    {"\xE9\x83\xBD\xE9\x81\x93\xE5\xBA\x9C\xE7\x9C\x8C (\xE4\xBC\x9A\xE7\xA4\xBE)", ADR, 0, 102, A_REGION},
    {"\xE9\x83\xB5\xE4\xBE\xBF\xE7\x95\xAA\xE5\x8F\xB7 (\xE4\xBC\x9A\xE7\xA4\xBE)", ADR, 0, 102, A_POSTAL},
    {"\xE5\x9B\xBD/\xE5\x9C\xB0\xE5\x9F\x9F (\xE4\xBC\x9A\xE7\xA4\xBE)", ADR, 0, 102, A_COUNTRY},
    // Outlook in French, Spanish and Dutch: the home set
    {"Rue (domicile)", ADR, 0, 101, A_STREET}, {"Ville (domicile)", ADR, 0, 101, A_CITY},
    {"Code postal (domicile)", ADR, 0, 101, A_POSTAL}, {"Pays/R\xC3\xA9gion (domicile)", ADR, 0, 101, A_COUNTRY},
    {"Calle del domicilio", ADR, 0, 101, A_STREET}, {"Ciudad de residencia", ADR, 0, 101, A_CITY},
    {"C\xC3\xB3" "digo postal de residencia", ADR, 0, 101, A_POSTAL},
    {"Pa\xC3\xADs o regi\xC3\xB3n de residencia", ADR, 0, 101, A_COUNTRY},
    {"Straat thuis", ADR, 0, 101, A_STREET}, {"Plaats thuis", ADR, 0, 101, A_CITY},
    {"Postcode thuis", ADR, 0, 101, A_POSTAL}, {"Land/regio thuis", ADR, 0, 101, A_COUNTRY},
};

}  // namespace

// A name with ASCII letters in capitals and ASCII blanks and punctuation dropped; other
// characters (the accented and Japanese ones) stay as they are.
std::string column_key(const std::string &name) {
  std::string k;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || (c >= '0' && c <= '9')) k += c;
    else if (c >= 'a' && c <= 'z') k += char(c - 32);
    else if (c >= 'A' && c <= 'Z') k += c;
  }
  return k;
}

bool known_column(const std::string &name, column &c) {
  std::string key = column_key(name);
  if (key.empty()) return false;
  for (const auto &n : names)
    if (column_key(n.name) == key) {
      c.kind = n.kind, c.field = n.field, c.rank = n.rank, c.part = n.part;
      return true;
    }
  return false;
}
