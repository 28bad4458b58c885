// The CSV column names' table (csv/columns.txt): a row per program and language, each a
// handful of that program's own column names and the field each fills; the matching of a
// header's name (case, blanks, punctuation and "_" ignored, a client/customer/contact
// prefix taken off); the data file holding no name twice with two fields; and whole
// exports whose address parts are named with and without a set coming in as one address.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "column_rows.h"
#include "csv/csv.h"
#include "layout.h"
#include "sample_read.h"

using namespace column_rows;

namespace {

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
    {"Thunderbird, Portuguese (Portugal)", {{"Nome", FIRST}, {"Apelido", LAST}, {"Número de telemóvel", tel(MOBILE)},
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
    {"Outlook 2003, German", {{"Vorname", FIRST}, {"Nachname", LAST}, {"Telefon privat", tel(HOME_TEL)},
                              {"Adresse privat", adr(HOME, A_STREET)}, {"Postfach geschäftlich", adr(WORK, A_POBOX)},
                              {"Weiteres/e Land/Region", adr(OTHER, A_COUNTRY)}}},
    {"Outlook 2003, French", {{"Prénom", FIRST}, {"Nom", LAST}, {"Téléphone (bureau)", tel(WORK_TEL)},
                              {"Rue (domicile) 2", adr(HOME, A_STREET2)}, {"Pays (bureau)", adr(WORK, A_COUNTRY)},
                              {"Autre boîte postale", adr(OTHER, A_POBOX)}}},
    {"Outlook 2003, Spanish", {{"Nombre", FIRST}, {"Apellidos", LAST}, {"Teléfono del trabajo", tel(WORK_TEL)},
                               {"Dirección particular", adr(HOME, A_STREET)}, {"Otra calle 2", adr(OTHER, A_STREET2)}}},
    {"Outlook 2003, Italian", {{"Nome", FIRST}, {"Cognome", LAST}, {"Società", ORG}, {"Cellulare", tel(MOBILE)},
                               {"Fax (uff.)", tel(WORK_FAX)}, {"Via (ab.)", adr(HOME, A_STREET)},
                               {"CAP (uff.)", adr(WORK, A_POSTAL)}, {"Altro paese", adr(OTHER, A_COUNTRY)}}},
    {"Outlook 2003 and 2007, Dutch", {{"Voornaam", FIRST}, {"Middelste naam", {col_kind::middle_name}},
                                      {"Achternaam", LAST}, {"Fax op werk", tel(WORK_FAX)},
                                      {"Huisadres, straat", adr(HOME, A_STREET)},
                                      {"Werkadres, postcode", adr(WORK, A_POSTAL)},
                                      {"Land/regio (anders)", adr(OTHER, A_COUNTRY)}}},
    {"Outlook, Portuguese (Brazil)", {{"Primeiro nome", FIRST}, {"Último nome", LAST}, {"Sobrenome", LAST},
                                      {"Telefone celular", tel(MOBILE)}, {"Fone comercial", tel(WORK_TEL)},
                                      {"Rua de casa", adr(HOME, A_STREET)},
                                      {"CEP do endereço residencial", adr(HOME, A_POSTAL)},
                                      {"Outro País/Região", adr(OTHER, A_COUNTRY)}}},
    {"Outlook, Polish", {{"Imię", FIRST}, {"Nazwisko", LAST}, {"Telefon komórkowy", tel(MOBILE)},
                         {"Telefon służbowy", tel(WORK_TEL)}, {"Ulica (dom)", adr(HOME, A_STREET)},
                         {"Adres służbowy - kod pocztowy", adr(WORK, A_POSTAL)},
                         {"Inny adres - kraj/region", adr(OTHER, A_COUNTRY)}}},
    {"Outlook, Danish", {{"Fornavn", FIRST}, {"Efternavn", LAST}, {"Navn", FULL}, {"Telefon (arbejde)", tel(WORK_TEL)},
                         {"Gade (privat)", adr(HOME, A_STREET)}, {"Postnummer (arbejde)", adr(WORK, A_POSTAL)},
                         {"Andet land/område", adr(OTHER, A_COUNTRY)}}},
    {"Outlook, Swedish", {{"Förnamn", FIRST}, {"Efternamn", LAST}, {"Företag", ORG}, {"Fax arbete", tel(WORK_FAX)},
                          {"Gatuadress, hem", adr(HOME, A_STREET)}, {"Ort, arbete", adr(WORK, A_CITY)},
                          {"Annat land", adr(OTHER, A_COUNTRY)}}},
    {"Outlook, Finnish", {{"Etunimi", FIRST}, {"Sukunimi", LAST}, {"Yritys", ORG}, {"Matkapuhelin", tel(MOBILE)},
                          {"Työpuhelin", tel(WORK_TEL)}, {"Lähiosoite (koti)", adr(HOME, A_STREET)},
                          {"Postinumero (työ)", adr(WORK, A_POSTAL)}}},
    {"Outlook, Slovak", {{"Krstné meno", FIRST}, {"Priezvisko", LAST}, {"Spoločnosť", ORG},
                         {"Mobilný telefón", tel(MOBILE)}, {"Telefón domov", tel(HOME_TEL)},
                         {"Ulica (práca)", adr(WORK, A_STREET)}, {"PSČ (domov)", adr(HOME, A_POSTAL)}}},
    {"Outlook, Russian", {{"Имя", FIRST}, {"Фамилия", LAST}, {"Организация", ORG}, {"Телефон переносной", tel(MOBILE)},
                          {"Домашний телефон", tel(HOME_TEL)}, {"Улица (дом. адрес)", adr(HOME, A_STREET)},
                          {"Индекс (раб. адрес)", adr(WORK, A_POSTAL)},
                          {"Страна или регион (другой адрес)", adr(OTHER, A_COUNTRY)}}},
    {"Outlook, Turkish", {{"İlk Adı", FIRST}, {"Soyadı", LAST}, {"Şirket", ORG}, {"Cep Telefonu", tel(MOBILE)},
                          {"İş Telefon No", tel(WORK_TEL)}, {"Ev-Cadde", adr(HOME, A_STREET)},
                          {"İş-Posta Kodu", adr(WORK, A_POSTAL)}, {"Diğer-Ülke/Bölge", adr(OTHER, A_COUNTRY)}}},
    {"Outlook 2003 and 2010, Japanese", {{"名", FIRST}, {"姓", LAST}, {"ミドル ネーム", {col_kind::middle_name}},
                                         {"会社 FAX", tel(WORK_FAX)}, {"番地 (その他)", adr(OTHER, A_STREET)},
                                         {"住所 2 (自宅)", adr(HOME, A_STREET2)}, {"国 (自宅)/地域", adr(HOME, A_COUNTRY)}}},
    {"Outlook, Chinese (Simplified)", {{"名", FIRST}, {"姓", LAST}, {"公司", ORG}, {"移动电话", tel(MOBILE)},
                                       {"商务电话", tel(WORK_TEL)}, {"住宅地址 街道", adr(HOME, A_STREET)},
                                       {"商务地址 邮政编码", adr(WORK, A_POSTAL)}, {"其他地址 国家/地区", adr(OTHER, A_COUNTRY)}}},
    {"Outlook, Korean", {{"이름", FIRST}, {"성", LAST}, {"회사", ORG}, {"휴대폰", tel(MOBILE)}, {"근무처 전화", tel(WORK_TEL)},
                         {"집 번지", adr(HOME, A_STREET)}, {"근무지 우편 번호", adr(WORK, A_POSTAL)},
                         {"기타 국가/지역", adr(OTHER, A_COUNTRY)}}},
};

}  // namespace

TEST(ToolCsvColumns, EachProgramsColumnsFillTheirFields) { check_rows(programs, std::size(programs)); }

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
// shadowed by the first: the data file holds each name (as matched) with one field only,
// and at most one other field said with "else", beside a line of its first.
TEST(ToolCsvColumns, TheDataFileGivesEachNameOneField) {
  std::ifstream in(ROSTRA_TOOL_TESTS_DIR "/../../tools/rostra-tool/csv/columns.txt");
  ASSERT_TRUE(in) << "columns.txt";
  std::map<std::string, std::pair<std::string, int>> seen[2];  // key: field, line; [1] the else lines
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
    auto [at, added] = seen[field.rfind("else ", 0) == 0].emplace(key, std::make_pair(field, number));
    EXPECT_TRUE(added || at->second.first == field)
        << "line " << number << " gives " << field << ", line " << at->second.second << " " << at->second.first;
    ++names;
  }
  for (const auto &[key, other] : seen[1]) {
    auto first = seen[0].find(key);
    EXPECT_TRUE(first != seen[0].end() && "else " + first->second.first != other.first)
        << "line " << other.second << ": an else line for a name without a line of another field";
  }
  EXPECT_GT(names, 500);
}

// Thunderbird in French names the home street with "privée" but the home city and postal
// code without a word (the work ones the same: a name twice); WooCommerce's billing address
// is the person's, its shipping one the other; Mautic's and Brevo's "phone" and "COUNTRY" are
// the tool's own labels, taken with the file's other phone and address columns. Each row's
// address comes in whole.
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
      {"Mautic, an empty phone beside the mobile",
       "firstname,lastname,company,mobile,phone,address1,city,zipcode,country\r\n"
       "Anna,Berg,,612 555 0147,,14 Lake St,Minneapolis,55401,US\r\n",
       "Berg\tAnna\t\t(612)555-0147\t14 Lake St\tMinneapolis 55401\tUS\t"},
      {"Brevo, French", "EMAIL;PRENOM;NOM;SMS;STREET;POSTCODE;CITY;COUNTRY\r\n"
       "anne@example.fr;Anne;Roux;+33612345678;3 rue Vaneau;75007;Paris;France\r\n",
       "Roux\tAnne\t\t+33612345678\t3 rue Vaneau\tParis 75007\tFrance\t"},
      {"Mailchimp: its Address, parts between two blanks, over the REGION and CC of where one signed up",
       "Email Address,First Name,Last Name,Address,Phone Number,CC,REGION\r\n"
       "anna@example.com,Anna,Berg,1701 Bristol Ave.  Suite 4  Barrington  RI  02806  US,401 555 0147,US,MA\r\n",
       "Berg\tAnna\t\t(401)555-0147\t1701 Bristol Ave. Suite 4\tBarrington RI 02806\tUS\t"},
  };
  for (const auto &c : cases) {
    sample_result got = read_sample("csv", c.input);
    EXPECT_EQ(got.error, "") << c.shape;
    EXPECT_EQ(got.kept, std::vector<std::string>{c.kept}) << c.shape;
  }
}
