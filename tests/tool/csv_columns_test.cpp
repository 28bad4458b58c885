// The CSV column names' table (csv/columns.txt): a row per program and language, each a
// handful of that program's own column names and the field each fills; the matching of a
// header's name (case, blanks, punctuation and "_" ignored, a client/customer/contact
// prefix taken off); the data file holding no name twice with two fields; and whole
// exports whose address parts are named with and without a set coming in as one address.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "csv/csv.h"
#include "layout.h"
#include "sample_read.h"

namespace {

struct want {
  col_kind kind;
  int field = -1, rank = 0, part = 0;
};
const want FIRST{col_kind::field, FLD_FNAME}, LAST{col_kind::field, FLD_LNAME}, FULL{col_kind::full_name},
    ORG{col_kind::org}, CAT{col_kind::categories};
// The phone ranks and address sets of csv_map.cpp's order of choice.
enum { PRIMARY = 100, MOBILE = 101, HOME_TEL = 103, WORK_TEL = 104, OTHER_TEL = 107, WORK_FAX = 118 };
enum { HOME = 101, WORK = 102, OTHER = 103 };
want tel(int rank) { return {col_kind::phone, -1, rank}; }
want adr(int set, int part) { return {col_kind::address, -1, set, part}; }

struct program_row {
  const char *program;
  std::vector<std::pair<const char *, want>> columns;
};

const program_row programs[] = {
    {"Outlook, English", {{"First Name", FIRST}, {"Last Name", LAST}, {"Company", ORG}, {"Mobile Phone", tel(MOBILE)},
                          {"Business Fax", tel(WORK_FAX)}, {"Home Street", adr(HOME, A_STREET)},
                          {"Business Postal Code", adr(WORK, A_POSTAL)}, {"Other Country/Region", adr(OTHER, A_COUNTRY)}}},
    {"Outlook, German", {{"Vorname", FIRST}, {"Nachname", LAST}, {"Firma", ORG}, {"Telefon privat", tel(HOME_TEL)},
                         {"Fax geschäftlich", tel(WORK_FAX)}, {"Straße privat", adr(HOME, A_STREET)},
                         {"Postleitzahl geschäftlich", adr(WORK, A_POSTAL)}, {"Land geschäftlich", adr(WORK, A_COUNTRY)}}},
    {"Outlook, French", {{"Prénom", FIRST}, {"Nom", LAST}, {"Société", ORG}, {"Tél. mobile", tel(MOBILE)},
                         {"Téléphone (bureau)", tel(WORK_TEL)}, {"Rue (domicile)", adr(HOME, A_STREET)},
                         {"Code postal (bureau)", adr(WORK, A_POSTAL)}, {"Pays/Région (autre)", adr(OTHER, A_COUNTRY)}}},
    {"Outlook, Spanish", {{"Nombre", FIRST}, {"Apellidos", LAST}, {"Teléfono principal", tel(PRIMARY)},
                          {"Otro teléfono", tel(OTHER_TEL)}, {"Calle del trabajo", adr(WORK, A_STREET)},
                          {"Otro código postal", adr(OTHER, A_POSTAL)}}},
    {"Outlook, Italian", {{"Nome", FIRST}, {"Cognome", LAST}, {"Società", ORG}, {"Telefono di casa", tel(HOME_TEL)},
                          {"Fax di lavoro", tel(WORK_FAX)}, {"Indirizzo di casa", adr(HOME, A_STREET)},
                          {"CAP di lavoro", adr(WORK, A_POSTAL)}}},
    {"Outlook, Japanese", {{"名", FIRST}, {"姓", LAST}, {"会社名", ORG}, {"携帯電話", tel(MOBILE)},
                           {"番地 (自宅)", adr(HOME, A_STREET)}, {"郵便番号 (会社)", adr(WORK, A_POSTAL)}}},
    {"Outlook, Dutch", {{"Voornaam", FIRST}, {"Achternaam", LAST}, {"Bedrijf", ORG}, {"Telefoon thuis", tel(HOME_TEL)},
                        {"Straat thuis", adr(HOME, A_STREET)}}},
    {"Thunderbird, English", {{"Display Name", FULL}, {"Work Phone", tel(WORK_TEL)}, {"Mobile Number", tel(MOBILE)},
                              {"Home Address", adr(HOME, A_STREET)}, {"Work ZipCode", adr(WORK, A_POSTAL)}}},
    {"Thunderbird, German", {{"Anzeigename", FULL}, {"Tel. dienstlich", tel(WORK_TEL)}, {"Mobil-Tel.-Nr.", tel(MOBILE)},
                             {"Privat: PLZ", adr(HOME, A_POSTAL)}, {"Dienstlich: Land", adr(WORK, A_COUNTRY)}}},
    {"Thunderbird, French", {{"Nom de famille", LAST}, {"Portable", tel(MOBILE)}, {"Adresse privée", adr(HOME, A_STREET)},
                             {"Ville", adr(HOME, A_CITY)}, {"Adresse professionnelle", adr(WORK, A_STREET)}}},
    {"Thunderbird, Spanish", {{"Nombre mostrado", FULL}, {"Teléfono (Trabajo)", tel(WORK_TEL)},
                              {"Ciudad donde vive", adr(HOME, A_CITY)}, {"País (Trabajo)", adr(WORK, A_COUNTRY)}}},
    {"Thunderbird, Italian", {{"Numero cellulare", tel(MOBILE)}, {"Telefono casa", tel(HOME_TEL)},
                              {"Nazione di lavoro", adr(WORK, A_COUNTRY)}}},
    {"Thunderbird, Dutch", {{"Weergavenaam", FULL}, {"Telefoon werk", tel(WORK_TEL)}, {"Woonplaats", adr(HOME, A_CITY)},
                            {"Werkpostcode", adr(WORK, A_POSTAL)}}},
    {"Thunderbird, Portuguese (Brazil)", {{"Primeiro nome", FIRST}, {"Sobrenome", LAST}, {"Número do celular", tel(MOBILE)},
                                          {"CEP", adr(HOME, A_POSTAL)}, {"Cidade de trabalho", adr(WORK, A_CITY)}}},
    {"Thunderbird, Portuguese (Portugal)", {{"Nome", FIRST}, {"Número de telemóvel", tel(MOBILE)},
                                            {"Endereço pessoal", adr(HOME, A_STREET)},
                                            {"Código postal do local de trabalho", adr(WORK, A_POSTAL)}}},
    {"Thunderbird, Swedish", {{"Förnamn", FIRST}, {"Efternamn", LAST}, {"Mobiltelefon", tel(MOBILE)},
                              {"Postnummer privat", adr(HOME, A_POSTAL)}, {"Stad arbete", adr(WORK, A_CITY)}}},
    {"Thunderbird, Danish", {{"Fornavn", FIRST}, {"Efternavn", LAST}, {"Mobilnummer", tel(MOBILE)},
                             {"Hjemmeby", adr(HOME, A_CITY)}, {"Arbejdsland", adr(WORK, A_COUNTRY)}}},
    {"Thunderbird, Norwegian", {{"Etternavn", LAST}, {"Fullt navn", FULL}, {"Mobil", tel(MOBILE)},
                                {"Hjem Postnr", adr(HOME, A_POSTAL)}, {"Arbeid Poststed", adr(WORK, A_CITY)}}},
    {"Thunderbird, Finnish", {{"Etunimi", FIRST}, {"Sukunimi", LAST}, {"Matkapuhelinnumero", tel(MOBILE)},
                              {"Kotiosoite", adr(HOME, A_STREET)}, {"Työpaikan maa", adr(WORK, A_COUNTRY)}}},
    {"Thunderbird, Polish", {{"Imię", FIRST}, {"Nazwisko", LAST}, {"Numer telefonu komórkowego", tel(MOBILE)},
                             {"Miasto (dom)", adr(HOME, A_CITY)}, {"Kod pocztowy (praca)", adr(WORK, A_POSTAL)}}},
    {"Thunderbird, Czech", {{"Křestní jméno", FIRST}, {"Příjmení", LAST}, {"Číslo na mobil", tel(MOBILE)},
                            {"Adresa domů", adr(HOME, A_STREET)}, {"PSČ", adr(HOME, A_POSTAL)}}},
    {"Thunderbird, Hungarian", {{"Utónév", FIRST}, {"Vezetéknév", LAST}, {"Otthoni telefon", tel(HOME_TEL)},
                                {"Irányítószám (munkahely):", adr(WORK, A_POSTAL)}}},
    {"Thunderbird, Russian", {{"Имя", FIRST}, {"Фамилия", LAST}, {"Номер мобильного телефона", tel(MOBILE)},
                              {"Город", adr(HOME, A_CITY)}, {"Страна (раб.)", adr(WORK, A_COUNTRY)}}},
    {"Thunderbird, Japanese", {{"表示名", FULL}, {"携帯電話番号", tel(MOBILE)}, {"市区町村 (勤務先)", adr(WORK, A_CITY)}}},
    {"Thunderbird, Chinese (Simplified)", {{"名字", FIRST}, {"姓氏", LAST}, {"移动电话号码", tel(MOBILE)},
                                           {"家庭地址", adr(HOME, A_STREET)}, {"邮政编码", adr(HOME, A_POSTAL)}}},
    {"Thunderbird, Chinese (Traditional)", {{"名", FIRST}, {"姓", LAST}, {"手機號碼", tel(MOBILE)},
                                            {"商務郵遞區號", adr(WORK, A_POSTAL)}}},
    {"Google Contacts", {{"Given Name", FIRST}, {"Family Name", LAST}, {"Name", FULL}, {"Group Membership", CAT}}},
    {"Yahoo", {{"First", FIRST}, {"Last", LAST}, {"Mobile", tel(MOBILE)}, {"Yahoo! Phone", tel(OTHER_TEL)},
               {"Home Post Code", adr(HOME, A_POSTAL)}, {"Work County", adr(WORK, A_REGION)}}},
    {"Shopify", {{"First Name", FIRST}, {"Company", ORG}, {"Address1", adr(HOME, A_STREET)},
                 {"Province", adr(HOME, A_REGION)}, {"Zip", adr(HOME, A_POSTAL)}, {"Phone", tel(PRIMARY)}}},
    {"WooCommerce", {{"first_name", FIRST}, {"last_name", LAST}, {"billing_company", ORG}, {"billing_phone", tel(PRIMARY)},
                     {"billing_address_1", adr(HOME, A_STREET)}, {"shipping_postcode", adr(OTHER, A_POSTAL)}}},
    {"Magento", {{"firstname", FIRST}, {"lastname", LAST}, {"telephone", tel(PRIMARY)}, {"postcode", adr(HOME, A_POSTAL)},
                 {"country_id", adr(HOME, A_COUNTRY)}}},
    {"CRM and invoicing", {{"full_name", FULL}, {"displayName", FULL}, {"company_name", ORG}, {"Organization", ORG},
                           {"customer_first_name", FIRST}, {"clientLastName", LAST}, {"contact_mobile", tel(MOBILE)},
                           {"ContactPhone", tel(PRIMARY)}}},
    // Outlook in more languages.

    // Thunderbird in more localizations, and other mail programs.

    // Mail services and address books.

    // CRMs and invoicing.
    {"SuiteCRM, English", {{"First Name", FIRST}, {"Last Name", LAST}, {"Account Name", ORG}, {"Office Phone", tel(WORK_TEL)},
                           {"Phone Mobile", tel(MOBILE)}, {"Primary Address Street", adr(HOME, A_STREET)},
                           {"Alternate Address Postal Code", adr(OTHER, A_POSTAL)}, {"alt_address_country", adr(OTHER, A_COUNTRY)}}},
    {"SuiteCRM accounts", {{"Name", FULL}, {"Alternate Phone", tel(OTHER_TEL)}, {"Billing Street", adr(HOME, A_STREET)},
                           {"Billing Postal Code", adr(HOME, A_POSTAL)}, {"Shipping Postal Code", adr(OTHER, A_POSTAL)}}},
    {"SuiteCRM, French", {{"Prénom", FIRST}, {"Nom de famille", LAST}, {"Nom du compte", ORG}, {"Téléphone du bureau", tel(WORK_TEL)},
                          {"Autre téléphone", tel(OTHER_TEL)}, {"Rue (adresse principale)", adr(HOME, A_STREET)},
                          {"Adresse secondaire - Code Postal", adr(OTHER, A_POSTAL)}}},
    {"SuiteCRM, German", {{"Vorname", FIRST}, {"Nachname", LAST}, {"Kontoname", ORG}, {"Telefon Mobil", tel(MOBILE)},
                          {"Hauptadresse Straße", adr(HOME, A_STREET)}, {"Hauptadresse PLZ", adr(HOME, A_POSTAL)},
                          {"2. Adresse Land", adr(OTHER, A_COUNTRY)}}},
    {"SuiteCRM, Spanish", {{"Nombre", FIRST}, {"Apellidos", LAST}, {"Nombre de Cuenta", ORG}, {"Tel. casa", tel(HOME_TEL)},
                           {"Móvil", tel(MOBILE)}, {"Calle de dirección principal", adr(HOME, A_STREET)},
                           {"CP de dirección alternativa", adr(OTHER, A_POSTAL)}}},
    {"SuiteCRM, Russian", {{"Имя", FIRST}, {"Фамилия", LAST}, {"Контрагент", ORG}, {"Тел. (раб.)", tel(WORK_TEL)},
                           {"Основной адрес - улица", adr(HOME, A_STREET)}, {"Другой адрес - индекс", adr(OTHER, A_POSTAL)}}},
    {"vtiger, English", {{"First Name", FIRST}, {"Last Name", LAST}, {"Account Name", ORG}, {"Secondary Phone", tel(OTHER_TEL)},
                         {"Mailing Street", adr(HOME, A_STREET)}, {"Mailing Zip", adr(HOME, A_POSTAL)},
                         {"Other P.O. Box", adr(OTHER, A_POBOX)}, {"Other Country", adr(OTHER, A_COUNTRY)}}},
    {"vtiger, German", {{"Vorname", FIRST}, {"Nachname", LAST}, {"Organisation", ORG}, {"Tel. direkt", tel(WORK_TEL)},
                        {"Straße", adr(HOME, A_STREET)}, {"weitere PLZ", adr(OTHER, A_POSTAL)},
                        {"weiteres Bundesland", adr(OTHER, A_REGION)}}},
    {"vtiger, French", {{"Prénom", FIRST}, {"Nom", LAST}, {"Nom compte", ORG}, {"Tél autre", tel(OTHER_TEL)},
                        {"Téléphone", tel(PRIMARY)}, {"Département", adr(HOME, A_REGION)},
                        {"Adresse (alt.)", adr(OTHER, A_STREET)}, {"Code postal (alt.)", adr(OTHER, A_POSTAL)}}},
    {"vtiger, Spanish", {{"Teléfono Empresa", tel(WORK_TEL)}, {"Teléfono Particular", tel(HOME_TEL)},
                         {"Dirección (Factura)", adr(HOME, A_STREET)}, {"Código Postal (Factura)", adr(HOME, A_POSTAL)},
                         {"Población (Envío)", adr(OTHER, A_CITY)}}},
    {"vtiger, Italian", {{"Telefono Ufficio", tel(WORK_TEL)}, {"Via (spedizione)", adr(HOME, A_STREET)},
                         {"Città  (spedizione)", adr(HOME, A_CITY)}, {"Stato (spedizione)", adr(HOME, A_COUNTRY)},
                         {"Altro CAP", adr(OTHER, A_POSTAL)}}},
    {"vtiger, Dutch", {{"Telefoon Kantoor", tel(WORK_TEL)}, {"Postadres straat", adr(HOME, A_STREET)},
                       {"Postadres Postcode", adr(HOME, A_POSTAL)}, {"Bezoekadres Plaats", adr(OTHER, A_CITY)}}},
    {"vtiger, Portuguese (Brazil)", {{"Telefone Escritório", tel(WORK_TEL)}, {"Endereço Correspondência", adr(HOME, A_STREET)},
                                     {"CEP Correspondência", adr(HOME, A_POSTAL)}, {"País Alternativo", adr(OTHER, A_COUNTRY)}}},
    {"vtiger, Russian", {{"Рабочий тел.", tel(WORK_TEL)}, {"Улица", adr(HOME, A_STREET)}, {"Индекс", adr(HOME, A_POSTAL)},
                         {"Доп.адрес: город", adr(OTHER, A_CITY)}}},
    {"Salesforce", {{"FirstName", FIRST}, {"LastName", LAST}, {"Full Name", FULL}, {"MobilePhone", tel(MOBILE)},
                    {"Business Phone", tel(WORK_TEL)}, {"MailingStreet", adr(HOME, A_STREET)},
                    {"MailingPostalCode", adr(HOME, A_POSTAL)}, {"OtherCountry", adr(OTHER, A_COUNTRY)}}},
    {"EspoCRM", {{"firstName", FIRST}, {"lastName", LAST}, {"accountName", ORG}, {"phoneNumber", tel(PRIMARY)},
                 {"addressStreet", adr(HOME, A_STREET)}, {"addressPostalCode", adr(HOME, A_POSTAL)},
                 {"billingAddressCity", adr(HOME, A_CITY)}, {"shippingAddressCountry", adr(OTHER, A_COUNTRY)}}},
    {"Odoo, English", {{"Name", FULL}, {"Related Company", ORG}, {"Company Name Entity", ORG}, {"Phone", tel(PRIMARY)},
                       {"Mobile", tel(MOBILE)}, {"Street2", adr(HOME, A_STREET2)}, {"Zip", adr(HOME, A_POSTAL)},
                       {"State", adr(HOME, A_REGION)}}},
    {"Dolibarr, English", {{"Last name", LAST}, {"First name", FIRST}, {"Company name", ORG}, {"Third-party name", ORG},
                           {"Phone", tel(PRIMARY)}, {"State/Canton", adr(HOME, A_REGION)}, {"Zip Code", adr(HOME, A_POSTAL)},
                           {"Town", adr(HOME, A_CITY)}}},
    {"Dolibarr, French", {{"Nom", LAST}, {"Prénom", FIRST}, {"Raison sociale", ORG}, {"Téléphone", tel(PRIMARY)},
                          {"Adresse", adr(HOME, A_STREET)}, {"Département/Canton", adr(HOME, A_REGION)},
                          {"Code postal", adr(HOME, A_POSTAL)}}},
    {"Dolibarr, German", {{"Nachname", LAST}, {"Vorname", FIRST}, {"Firmenname", ORG}, {"Name des Partners", ORG},
                          {"Telefon", tel(PRIMARY)}, {"Bundesland", adr(HOME, A_REGION)}, {"PLZ", adr(HOME, A_POSTAL)},
                          {"Stadt", adr(HOME, A_CITY)}}},
    {"Dolibarr, Spanish", {{"Apellidos", LAST}, {"Nombre", FIRST}, {"Razón social", ORG}, {"Teléfono", tel(PRIMARY)},
                           {"Dirección", adr(HOME, A_STREET)}, {"Población", adr(HOME, A_CITY)},
                           {"Provincia", adr(HOME, A_REGION)}}},
    {"Dolibarr, Italian", {{"Cognome", LAST}, {"Nome", FIRST}, {"Ragione Sociale", ORG}, {"Telefono", tel(PRIMARY)},
                           {"Indirizzo", adr(HOME, A_STREET)}, {"CAP", adr(HOME, A_POSTAL)}, {"Città", adr(HOME, A_CITY)},
                           {"Provincia/Cantone/Stato", adr(HOME, A_REGION)}}},
    {"Dolibarr, Dutch", {{"Achternaam", LAST}, {"Voornaam", FIRST}, {"Bedrijfsnaam", ORG}, {"Telefoonnummer", tel(PRIMARY)},
                         {"Adres", adr(HOME, A_STREET)}, {"Postcode", adr(HOME, A_POSTAL)}, {"Plaats", adr(HOME, A_CITY)},
                         {"Provincie", adr(HOME, A_REGION)}}},
    {"Dolibarr, Portuguese (Brazil)", {{"Sobrenome", LAST}, {"Primeiro nome", FIRST}, {"Nome do terceiro", ORG},
                                       {"Endereço", adr(HOME, A_STREET)}, {"Município", adr(HOME, A_CITY)},
                                       {"CEP", adr(HOME, A_POSTAL)}}},
    {"Dolibarr, Polish", {{"Nazwisko", LAST}, {"Imię", FIRST}, {"Nazwa firmy", ORG}, {"Telefon", tel(PRIMARY)},
                          {"Miasto", adr(HOME, A_CITY)}, {"Kod pocztowy", adr(HOME, A_POSTAL)},
                          {"Województwo", adr(HOME, A_REGION)}}},
    {"Dolibarr, Russian", {{"Фамилия", LAST}, {"Имя", FIRST}, {"Название компании", ORG}, {"Телефон", tel(PRIMARY)},
                           {"Адрес", adr(HOME, A_STREET)}, {"Штат/Провинция", adr(HOME, A_REGION)}}},
    {"Xero", {{"ContactName", FULL}, {"FirstName", FIRST}, {"LastName", LAST}, {"PhoneNumber", tel(PRIMARY)},
              {"POAddressLine1", adr(HOME, A_STREET)}, {"POCity", adr(HOME, A_CITY)}, {"POPostalCode", adr(HOME, A_POSTAL)},
              {"POCountry", adr(HOME, A_COUNTRY)}}},
    {"FreshBooks", {{"Organization", ORG}, {"FirstName", FIRST}, {"LastName", LAST}, {"BusPhone", tel(WORK_TEL)},
                    {"MobPhone", tel(MOBILE)}, {"Street", adr(HOME, A_STREET)}, {"PostalCode", adr(HOME, A_POSTAL)},
                    {"SecondaryCity", adr(OTHER, A_CITY)}}},
    {"Sage Accounting", {{"Company Name", ORG}, {"Main Contact Name", FULL}, {"Main Contact Phone", tel(PRIMARY)},
                         {"Main Contact Mobile", tel(MOBILE)}, {"Main Address Line 1", adr(HOME, A_STREET)},
                         {"Main Address Town", adr(HOME, A_CITY)}, {"Main Address Post Code", adr(HOME, A_POSTAL)}}},
    {"Twenty", {{"Name / First Name", FIRST}, {"Name / Last Name", LAST}, {"Phones / Primary Phone Number", tel(PRIMARY)},
                {"City", adr(HOME, A_CITY)}, {"Address / Address 1", adr(HOME, A_STREET)},
                {"Address / Post Code", adr(HOME, A_POSTAL)}}},
    {"Invoice Ninja, English", {{"Name", FULL}, {"First Name", FIRST}, {"Last Name", LAST}, {"Phone", tel(PRIMARY)},
                                {"Street", adr(HOME, A_STREET)}, {"Apt/Suite", adr(HOME, A_STREET2)},
                                {"State/Province", adr(HOME, A_REGION)}, {"Postal Code", adr(HOME, A_POSTAL)}}},
    {"Invoice Ninja, German", {{"Vorname", FIRST}, {"Nachname", LAST}, {"Telefon", tel(PRIMARY)}, {"Straße", adr(HOME, A_STREET)},
                               {"Adresszusatz", adr(HOME, A_STREET2)}, {"Postleitzahl", adr(HOME, A_POSTAL)}}},
    {"Akaunting", {{"name", FULL}, {"phone", tel(PRIMARY)}, {"address", adr(HOME, A_STREET)}, {"city", adr(HOME, A_CITY)},
                   {"state", adr(HOME, A_REGION)}, {"zip_code", adr(HOME, A_POSTAL)}, {"country", adr(HOME, A_COUNTRY)}}},

    // Newsletters and shops.

};

}  // namespace

TEST(ToolCsvColumns, EachProgramsColumnsFillTheirFields) {
  for (const auto &p : programs)
    for (const auto &[name, w] : p.columns) {
      column c;
      ASSERT_TRUE(known_column(name, c)) << p.program << ": " << name;
      EXPECT_EQ(c.kind, w.kind) << p.program << ": " << name;
      if (w.kind == col_kind::field) EXPECT_EQ(c.field, w.field) << p.program << ": " << name;
      if (w.kind == col_kind::phone || w.kind == col_kind::address) EXPECT_EQ(c.rank, w.rank) << p.program << ": " << name;
      if (w.kind == col_kind::address) EXPECT_EQ(c.part, w.part) << p.program << ": " << name;
    }
}

// One name however it is written; a prefix only before a name the table knows; middle
// names and "File As" known, filling nothing.
TEST(ToolCsvColumns, NamesMatchCaseBlindWithoutBlanksOrPunctuation) {
  for (const char *n : {"First Name", "first_name", "firstName", "FIRST-NAME", " first.name ", "Customer First Name",
                        "client_firstname", "PRÉNOM", "prénom", "ＦＩＲＳＴ　ＮＡＭＥ"}) {
    column c;
    EXPECT_TRUE(known_column(n, c) && c.kind == col_kind::field && c.field == FLD_FNAME) << n;
  }
  column c;
  EXPECT_TRUE(known_column("TÉLÉPHONE (DOMICILE)", c) && c.kind == col_kind::phone && c.rank == HOME_TEL);
  EXPECT_TRUE(known_column("НОМЕР МОБИЛЬНОГО ТЕЛЕФОНА", c) && c.kind == col_kind::phone && c.rank == MOBILE);
  EXPECT_TRUE(known_column("Middle Name", c) && c.kind == col_kind::middle_name);
  EXPECT_TRUE(known_column("File As", c) && c.kind == col_kind::file_as);
  for (const char *n : {"Customer", "Contact", "Client ID", "E-mail Address", "Notes", "", " - "})
    EXPECT_FALSE(known_column(n, c)) << n;
}

// A contributor's added line that gives a name the table has with another field would be
// shadowed by the first: the data file holds each name (as matched) with one field only.
TEST(ToolCsvColumns, TheDataFileGivesEachNameOneField) {
  std::ifstream in(ROSTRA_TOOL_TESTS_DIR "/../../tools/rostra-tool/csv/columns.txt");
  ASSERT_TRUE(in) << "columns.txt";
  std::map<std::string, std::pair<std::string, int>> seen;  // key: field, line
  std::string line;
  int number = 0, names = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::size_t a = line.find('|'), b = line.rfind('|');
    ASSERT_TRUE(a != std::string::npos && b != a) << "line " << number;
    std::string key = column_key(line.substr(0, a)), field = line.substr(a + 1, b - a - 1);
    field.erase(0, field.find_first_not_of(' '));
    field.erase(field.find_last_not_of(' ') + 1);
    auto [at, added] = seen.emplace(key, std::make_pair(field, number));
    EXPECT_TRUE(added || at->second.first == field)
        << "line " << number << " gives " << field << ", line " << at->second.second << " " << at->second.first;
    ++names;
  }
  EXPECT_GT(names, 500);
}

// Thunderbird in French names the home street with "privée" but the home city and postal
// code without a word (the work ones the same: a name twice); WooCommerce's billing address
// is the person's, its shipping one the other. Each row's address comes in whole.
TEST(ToolCsvColumns, PartsWithAndWithoutASetAreOneAddress) {
  struct {
    const char *shape, *input, *kept;
  } cases[] = {
      {"Thunderbird, French",
       "Prénom,Nom de famille,Nom à afficher,Tél. personnel,Portable,Adresse privée,Ville,Code postal,"
       "Pays/Région (domicile),Adresse professionnelle,Ville,Code postal,Pays/Région (bureau),Société\r\n"
       "Anne,Roux,Anne Roux,,06 12 34 56 78,3 rue Vaneau,Paris,75007,France,1 quai Ouest,Lyon,69002,France,Acme\r\n",
       "Roux\tAnne\t\t06 12 34 56 78\t3 rue Vaneau\tParis 75007\tFrance\t"},
      {"WooCommerce",
       "first_name,last_name,billing_company,billing_phone,billing_address_1,billing_city,billing_postcode,"
       "billing_country,shipping_address_1,shipping_city,shipping_postcode,shipping_country\r\n"
       "Anna,Berg,,612 555 0147,14 Lake St,Minneapolis,55401,US,9 Elm Rd,Duluth,55802,US\r\n",
       "Berg\tAnna\t\t(612)555-0147\t14 Lake St\tMinneapolis 55401\tUS\t"},
  };
  for (const auto &c : cases) {
    sample_result got = read_sample("csv", c.input);
    EXPECT_EQ(got.error, "") << c.shape;
    EXPECT_EQ(got.kept, std::vector<std::string>{c.kept}) << c.shape;
  }
}
