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

    // Thunderbird in more localizations, and other mail programs.
    {"Thunderbird, Catalan", {{"Cognoms", LAST}, {"Nom a mostrar", FULL}, {"Número de mòbil", tel(MOBILE)},
                              {"Adreça particular", adr(HOME, A_STREET)}, {"Codi postal (feina)", adr(WORK, A_POSTAL)},
                              {"Organització", ORG}}},
    {"Thunderbird, Spanish (Argentina)", {{"Nombres", FIRST}, {"Apellido", LAST}, {"Teléfono móvil", tel(MOBILE)},
                                          {"Dirección personal", adr(HOME, A_STREET)},
                                          {"Código postal (Trabajo)", adr(WORK, A_POSTAL)}, {"Compañía", ORG}}},
    {"Thunderbird, Spanish (Mexico)", {{"Nombre", FIRST}, {"Apellido", LAST}, {"Teléfono celular", tel(MOBILE)},
                                       {"Dirección de casa", adr(HOME, A_STREET)},
                                       {"Código postal de tu trabajo", adr(WORK, A_POSTAL)}, {"Organización", ORG}}},
    {"Thunderbird, Asturian", {{"Nome", FIRST}, {"Apellíos", LAST}, {"Teléfonu móvil", tel(MOBILE)},
                               {"Direición personal", adr(HOME, A_STREET)},
                               {"Códigu postal (Trabayu)", adr(WORK, A_POSTAL)}, {"Organización", ORG}}},
    {"Thunderbird, Galician", {{"Nome", FIRST}, {"Apelidos", LAST}, {"Número de móbil", tel(MOBILE)},
                               {"Enderezo particular", adr(HOME, A_STREET)},
                               {"Código Postal do traballo", adr(WORK, A_POSTAL)}, {"Organización", ORG}}},
    {"Thunderbird, Basque", {{"Izena", FIRST}, {"Abizena", LAST}, {"Mugikor zenbakia", tel(MOBILE)},
                             {"Etxeko helbidea", adr(HOME, A_STREET)}, {"Laneko posta-kodea", adr(WORK, A_POSTAL)},
                             {"Erakundea", ORG}}},
    {"Thunderbird, Romanian", {{"Prenume", FIRST}, {"Nume de familie", LAST}, {"Telefon mobil", tel(MOBILE)},
                               {"Adresă acasă", adr(HOME, A_STREET)}, {"Cod poștal serviciu", adr(WORK, A_POSTAL)},
                               {"Organizație", ORG}}},
    {"Thunderbird, Romansh", {{"Prenum", FIRST}, {"Num da famiglia", LAST}, {"Numer da telefonin", tel(MOBILE)},
                              {"Adressa privata", adr(HOME, A_STREET)},
                              {"Numer postal (fatschenta)", adr(WORK, A_POSTAL)}, {"Organisaziun", ORG}}},
    {"Thunderbird, English (Canada)", {{"First Name", FIRST}, {"Last Name", LAST}, {"Mobile Number", tel(MOBILE)},
                                       {"Home Address", adr(HOME, A_STREET)}, {"Work Postal Code", adr(WORK, A_POSTAL)},
                                       {"Organization", ORG}}},
    {"Thunderbird, Welsh", {{"Enw Cyntaf", FIRST}, {"Enw Olaf", LAST}, {"Rhif Ffôn Symudol", tel(MOBILE)},
                            {"Cyfeiriad Cartref", adr(HOME, A_STREET)}, {"Cod Post Gwaith", adr(WORK, A_POSTAL)},
                            {"Corff", ORG}}},
    {"Thunderbird, Irish", {{"Ainm", FIRST}, {"Sloinne", LAST}, {"Uimhir Fhóin Phóca", tel(MOBILE)},
                            {"Seoladh Baile", adr(HOME, A_STREET)}, {"Cód Poist (Obair)", adr(WORK, A_POSTAL)},
                            {"Eagras", ORG}}},
    {"Thunderbird, Scottish Gaelic", {{"Ainm", FIRST}, {"Sloinneadh", LAST}, {"Àireamh an fhòn-làimhe", tel(MOBILE)},
                                      {"Seòladh na dachaighe", adr(HOME, A_STREET)},
                                      {"Còd-puist na h-obrach", adr(WORK, A_POSTAL)}, {"Buidheann", ORG}}},
    {"Thunderbird, Breton", {{"Kentañv", FIRST}, {"Anv familh", LAST}, {"Niverenn hezougell", tel(MOBILE)},
                             {"Chomlec'h er gêr", adr(HOME, A_STREET)}, {"Boneg post al labour", adr(WORK, A_POSTAL)},
                             {"Aozadur", ORG}}},
    {"Thunderbird, Frisian", {{"Foarnamme", FIRST}, {"Efternamme", LAST}, {"Mobyl nûmer", tel(MOBILE)},
                              {"Adres", adr(HOME, A_STREET)}, {"Wurkpostkoade", adr(WORK, A_POSTAL)},
                              {"Organisaasje", ORG}}},
    {"Thunderbird, Afrikaans", {{"Voornaam", FIRST}, {"Van", LAST}, {"Selfoonnommer", tel(MOBILE)},
                                {"Huis adres", adr(HOME, A_STREET)}, {"Werk poskode", adr(WORK, A_POSTAL)},
                                {"Organisasie", ORG}}},
    {"Thunderbird, Icelandic", {{"Skírnarnafn", FIRST}, {"Eftirnafn", LAST}, {"Farsími", tel(MOBILE)},
                                {"Heimilisfang", adr(HOME, A_STREET)}, {"Póstnúmer (Vinna)", adr(WORK, A_POSTAL)},
                                {"Fyrirtæki/Stofnun", ORG}}},
    {"Thunderbird, Norwegian (Nynorsk)", {{"Førenamn", FIRST}, {"Etternamn", LAST}, {"Mobil", tel(MOBILE)},
                                          {"Heimeadresse", adr(HOME, A_STREET)},
                                          {"Postnummer (arbeid)", adr(WORK, A_POSTAL)}, {"Organisasjon", ORG}}},
    {"Thunderbird, Estonian", {{"Eesnimi", FIRST}, {"Perekonnanimi", LAST}, {"Mobiilinumber", tel(MOBILE)},
                               {"Kodune aadress", adr(HOME, A_STREET)}, {"Töö postiindeks", adr(WORK, A_POSTAL)},
                               {"Organisatsioon", ORG}}},
    {"Thunderbird, Lithuanian", {{"Vardas", FIRST}, {"Pavardė", LAST}, {"Mobiliojo tel. numeris", tel(MOBILE)},
                                 {"Namų adresas", adr(HOME, A_STREET)},
                                 {"Darbo įstaigos pašto indeksas", adr(WORK, A_POSTAL)}, {"Įstaiga", ORG}}},
    {"Thunderbird, Slovak", {{"Krstné meno", FIRST}, {"Priezvisko", LAST}, {"Mobil", tel(MOBILE)},
                             {"Adresa domov", adr(HOME, A_STREET)}, {"PSČ zamestnania", adr(WORK, A_POSTAL)},
                             {"Organizácia", ORG}}},
    {"Thunderbird, Slovenian", {{"Ime", FIRST}, {"Priimek", LAST}, {"Številka mobilnika", tel(MOBILE)},
                                {"Domači naslov", adr(HOME, A_STREET)},
                                {"Poštna številka (služba)", adr(WORK, A_POSTAL)}, {"Organizacija", ORG}}},
    {"Thunderbird, Croatian", {{"Ime", FIRST}, {"Prezime", LAST}, {"Mobitel", tel(MOBILE)},
                               {"Adresa (kuća)", adr(HOME, A_STREET)}, {"Poštanski broj (posao)", adr(WORK, A_POSTAL)},
                               {"Organizacija", ORG}}},
    {"Thunderbird, Upper Sorbian", {{"Předmjeno", FIRST}, {"Swójbne mjeno", LAST},
                                    {"Čisko mobilneho telefona", tel(MOBILE)}, {"Priwatna adresa", adr(HOME, A_STREET)},
                                    {"Słužbne póstowe wodźenske čisło", adr(WORK, A_POSTAL)}, {"Organizacija", ORG}}},
    {"Thunderbird, Lower Sorbian", {{"Pśedmě", FIRST}, {"Familijowe mě", LAST},
                                    {"Cysło mobilnego telefona", tel(MOBILE)}, {"Priwatna adresa", adr(HOME, A_STREET)},
                                    {"Słužbna postowa licba", adr(WORK, A_POSTAL)}, {"Organizacija", ORG}}},
    {"Thunderbird, Albanian", {{"Emër", FIRST}, {"Mbiemër", LAST}, {"Numër Celulari", tel(MOBILE)},
                               {"Adresë Shtëpie", adr(HOME, A_STREET)}, {"Kod Postar Pune", adr(WORK, A_POSTAL)},
                               {"Ent", ORG}}},
    {"Thunderbird, Greek", {{"Όνομα", FIRST}, {"Επώνυμο", LAST}, {"Αριθμός κινητού", tel(MOBILE)},
                            {"Διεύθυνση οικίας", adr(HOME, A_STREET)}, {"Ταχ, κώδικας εργασίας", adr(WORK, A_POSTAL)},
                            {"Εταιρία", ORG}}},
    {"Thunderbird, Turkish", {{"İsim", FIRST}, {"Soyadı", LAST}, {"Cep telefonu", tel(MOBILE)},
                              {"Ev adresi", adr(HOME, A_STREET)}, {"İş posta kodu", adr(WORK, A_POSTAL)},
                              {"Kurum", ORG}}},
    {"Thunderbird, Ukrainian", {{"Ім’я", FIRST}, {"Прізвище", LAST}, {"Номер мобільного телефону", tel(MOBILE)},
                                {"Адреса", adr(HOME, A_STREET)}, {"Поштовий індекс (роб.)", adr(WORK, A_POSTAL)},
                                {"Організація", ORG}}},
    {"Thunderbird, Belarusian", {{"Імя", FIRST}, {"Прозвішча", LAST}, {"Нумар мабільніка", tel(MOBILE)},
                                 {"Хатні адрас", adr(HOME, A_STREET)}, {"Працоўны індэкс", adr(WORK, A_POSTAL)},
                                 {"Установа", ORG}}},
    {"Thunderbird, Bulgarian", {{"Име", FIRST}, {"Фамилия", LAST}, {"Мобилен телефон", tel(MOBILE)},
                                {"Домашен адрес", adr(HOME, A_STREET)}, {"Служебен Zip Код", adr(WORK, A_POSTAL)},
                                {"Организация", ORG}}},
    {"Thunderbird, Serbian", {{"Име", FIRST}, {"Презиме", LAST}, {"Број мобилног", tel(MOBILE)},
                              {"Кућна адреса", adr(HOME, A_STREET)}, {"ZipCode", adr(HOME, A_POSTAL)},
                              {"Организација", ORG}}},
    {"Thunderbird, Macedonian", {{"Име", FIRST}, {"Презиме", LAST}, {"Мобилен", tel(MOBILE)},
                                 {"Домашна адреса", adr(HOME, A_STREET)},
                                 {"Работен поштенски код", adr(WORK, A_POSTAL)}, {"Организација", ORG}}},
    {"Thunderbird, Kazakh", {{"Аты", FIRST}, {"Тегi", LAST}, {"Қалта тел. нөмірі", tel(MOBILE)},
                             {"Үй адресі", adr(HOME, A_STREET)}, {"Жұмыс адресі: Пошта индексі", adr(WORK, A_POSTAL)},
                             {"Ұйымы", ORG}}},
    {"Thunderbird, Uzbek", {{"Ismi", FIRST}, {"Familiyasi", LAST}, {"Mobil raqami", tel(MOBILE)},
                            {"Uy manzili", adr(HOME, A_STREET)}, {"Indeks raqami (ish)", adr(WORK, A_POSTAL)},
                            {"Tashkilot", ORG}}},
    {"Thunderbird, Georgian", {{"სახელი", FIRST}, {"გვარი", LAST}, {"მობილური ტელეფონი", tel(MOBILE)},
                               {"ბინის მისამართი", adr(HOME, A_STREET)},
                               {"სამსახურის საფოსტო ინდექსი", adr(WORK, A_POSTAL)}, {"დაწესებულება", ORG}}},
    {"Thunderbird, Armenian", {{"Անուն", FIRST}, {"Ազգանուն", LAST}, {"Բջջ. համար", tel(MOBILE)},
                               {"Տնային հասցե", adr(HOME, A_STREET)}, {"Աշխ. փոստային կոդ", adr(WORK, A_POSTAL)},
                               {"Կազմակերպություն", ORG}}},
    {"Thunderbird, Hebrew", {{"שם פרטי", FIRST}, {"שם משפחה", LAST}, {"מספר נייד", tel(MOBILE)},
                             {"כתובת בבית", adr(HOME, A_STREET)}, {"מיקוד עבודה", adr(WORK, A_POSTAL)},
                             {"ארגון", ORG}}},
    {"Thunderbird, Arabic", {{"الاسم الأول", FIRST}, {"الاسم الأخير", LAST}, {"رقم المحمول", tel(MOBILE)},
                             {"عنوان المنزل", adr(HOME, A_STREET)}, {"رمز بريد العمل", adr(WORK, A_POSTAL)},
                             {"المنظّمة", ORG}}},
    {"Thunderbird, Indonesian", {{"Nama Depan", FIRST}, {"Nama Belakang", LAST}, {"Nomor Handphone", tel(MOBILE)},
                                 {"Alamat Rumah", adr(HOME, A_STREET)}, {"Kode Pos Kantor", adr(WORK, A_POSTAL)},
                                 {"Organisasi", ORG}}},
    {"Thunderbird, Malay", {{"Nama Pertama", FIRST}, {"Nama Keluarga", LAST}, {"Nombor Telefon Bimbit", tel(MOBILE)},
                            {"Alamat Rumah", adr(HOME, A_STREET)}, {"Poskod Kerja", adr(WORK, A_POSTAL)},
                            {"Organisasi", ORG}}},
    {"Thunderbird, Vietnamese", {{"Tên", FIRST}, {"Họ", LAST}, {"Số Di Động", tel(MOBILE)},
                                 {"Địa chỉ Nhà", adr(HOME, A_STREET)}, {"Mã Zip nơi Làm việc", adr(WORK, A_POSTAL)},
                                 {"Tổ chức", ORG}}},
    {"Thunderbird, Thai", {{"ชื่อจริง", FIRST}, {"นามสกุล", LAST}, {"หมายเลขมือถือ", tel(MOBILE)},
                           {"ที่อยู่ที่บ้าน", adr(HOME, A_STREET)}, {"รหัสไปรษณีย์ที่ทำงาน", adr(WORK, A_POSTAL)},
                           {"องค์กร", ORG}}},
    {"Thunderbird, Korean", {{"이름", FIRST}, {"성", LAST}, {"휴대폰", tel(MOBILE)}, {"자택 주소1", adr(HOME, A_STREET)},
                             {"우편번호", adr(HOME, A_POSTAL)}, {"회사명", ORG}}},
    {"Thunderbird, Kabyle", {{"Isem ad ittuseknen", FULL}, {"Tiliɣṛi n ufus", tel(MOBILE)},
                             {"Tansa n uxxam", adr(HOME, A_STREET)}, {"Tangalt n lpusṭa n umahil", adr(WORK, A_POSTAL)},
                             {"Takebbanit", ORG}}},
    {"Thunderbird, Kaqchikel", {{"Nab'ey B'i'aj", FIRST}, {"Ruka'n B'i'aj", LAST},
                                {"Rajilab'al Oyonib'äl", tel(MOBILE)}, {"Rochochib'al Jay", adr(HOME, A_STREET)},
                                {"Samaj ZipCode", adr(WORK, A_POSTAL)}, {"Moloj", ORG}}},
    {"Thunderbird, Occitan", {{"Prénom", FIRST}, {"Nom d'ostal", LAST}, {"Telefonet", tel(MOBILE)},
                              {"Adreça privada", adr(HOME, A_STREET)}, {"Còde postal", adr(HOME, A_POSTAL)},
                              {"Societat", ORG}}},
    {"Thunderbird, Esperanto", {{"Persona nomo", FIRST}, {"Familia nomo", LAST}, {"Numero de poŝtelefono", tel(MOBILE)},
                                {"Adreso hejma", adr(HOME, A_STREET)}, {"Poŝtkodo (laborejo)", adr(WORK, A_POSTAL)},
                                {"Firmao/organizaĵo", ORG}}},
    {"Thunderbird, Interlingua", {{"Prenomine", FIRST}, {"Nomine de familia", LAST},
                                  {"Numero de apparato mobile", tel(MOBILE)}, {"Adresse casa", adr(HOME, A_STREET)},
                                  {"Codice postal (labor)", adr(WORK, A_POSTAL)}, {"Organisation", ORG}}},
    {"Thunderbird, Bosnian", {{"Ime", FIRST}, {"Prezime", LAST}, {"Broj mobilnog", tel(MOBILE)},
                              {"Adresa (kuća)", adr(HOME, A_STREET)}, {"Poštanski broj", adr(HOME, A_POSTAL)},
                              {"Organizacija", ORG}}},
    {"Thunderbird, Bengali", {{"প্রথম নাম", FIRST}, {"শেষ নাম", LAST}, {"মোবাইল নম্বর", tel(MOBILE)},
                              {"বাসার ঠিকানা", adr(HOME, A_STREET)}, {"জিপকোড", adr(HOME, A_POSTAL)},
                              {"প্রতিষ্ঠান", ORG}}},
    {"Thunderbird, Gujarati", {{"પ્રથમ નામ", FIRST}, {"છેલ્લું નામ", LAST}, {"મોબાઈલ નંબર", tel(MOBILE)},
                               {"ઘરનું સરનામું", adr(HOME, A_STREET)}, {"કાર્યસ્થાન ઝીપકોડ", adr(WORK, A_POSTAL)},
                               {"સંસ્થા", ORG}}},
    {"Thunderbird, Sinhala", {{"නමේ මුල් කොටස", FIRST}, {"නමේ අග කොටස", LAST}, {"ජංගම දු.ක", tel(MOBILE)},
                              {"නිවසේ ලිපිනය", adr(HOME, A_STREET)}, {"Work ZipCode", adr(WORK, A_POSTAL)},
                              {"ආයතකය", ORG}}},
    {"Thunderbird, Hindi", {{"पहला नाम", FIRST}, {"अंतिम नाम", LAST}, {"मोबाइल नंबर", tel(MOBILE)},
                            {"पता आवास", adr(HOME, A_STREET)}, {"कार्यालय जिपकोड", adr(WORK, A_POSTAL)},
                            {"संगठन", ORG}}},
    {"Thunderbird, Chinese (Hong Kong)", {{"名", FIRST}, {"姓", LAST}, {"手機號碼", tel(MOBILE)},
                                          {"住家住址", adr(HOME, A_STREET)}, {"商務郵遞區號", adr(WORK, A_POSTAL)}, {"公司", ORG}}},
    {"Thunderbird, Swedish, earlier names", {{"Förnamn", FIRST}, {"Efternamn", LAST}, {"Mobiltelefon", tel(MOBILE)},
                                             {"Hemadress (rad 1)", adr(HOME, A_STREET)},
                                             {"Postnummer arbete", adr(WORK, A_POSTAL)}, {"Företag", ORG}}},
    {"Thunderbird, Portuguese (Brazil), earlier names", {{"Primeiro nome", FIRST}, {"Sobrenome", LAST},
                                                         {"Número celular", tel(MOBILE)},
                                                         {"Endereço", adr(HOME, A_STREET)},
                                                         {"CEP de trabalho", adr(WORK, A_POSTAL)}, {"Empresa", ORG}}},
    {"Evolution", {{"given_name", FIRST}, {"family_name", LAST}, {"mobile_phone", tel(MOBILE)},
                   {"Home Address", adr(HOME, A_STREET)}, {"Home Address PostCode", adr(HOME, A_POSTAL)},
                   {"Business Address City", adr(WORK, A_CITY)}, {"org", ORG}}},
    {"KAddressBook", {{"Formatted Name", FULL}, {"Given Name", FIRST}, {"Family Name", LAST},
                      {"Mobile Phone", tel(MOBILE)}, {"Home Address Street", adr(HOME, A_STREET)},
                      {"Home Address Zip Code", adr(HOME, A_POSTAL)},
                      {"Business Address Post Office Box", adr(WORK, A_POBOX)}}},

    // Mail services and address books.
    {"Open-Xchange", {{"Given name", FIRST}, {"Sur name", LAST}, {"Display name", FULL}, {"Company", ORG},
                      {"Cellular telephone 1", tel(MOBILE)}, {"Telephone business 1", tel(WORK_TEL)},
                      {"Street home", adr(HOME, A_STREET)}, {"Postal code business", adr(WORK, A_POSTAL)}}},
    {"Zimbra", {{"firstName", FIRST}, {"lastName", LAST}, {"company", ORG}, {"mobilePhone", tel(MOBILE)},
                {"workFax", tel(WORK_FAX)}, {"homeStreet", adr(HOME, A_STREET)}, {"workPostalCode", adr(WORK, A_POSTAL)},
                {"otherCountry", adr(OTHER, A_COUNTRY)}}},
    {"Zimbra (Outlook), Danish", {{"Fornavn", FIRST}, {"Efternavn", LAST}, {"Mobiltelefon", tel(MOBILE)},
                                  {"Telefon (arbejde)", tel(WORK_TEL)}, {"Gade (privat)", adr(HOME, A_STREET)},
                                  {"Postnummer (arbejde)", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Outlook), German", {{"Vorname", FIRST}, {"Nachname", LAST}, {"Haupttelefon", tel(PRIMARY)},
                                  {"Weitere Straße", adr(OTHER, A_STREET)}, {"Postfach geschäftlich", adr(WORK, A_POBOX)}}},
    {"Zimbra (Outlook), Spanish", {{"Nombre", FIRST}, {"Apellidos", LAST}, {"Organización", ORG},
                                   {"Teléfono del trabajo", tel(WORK_TEL)}, {"Otra calle", adr(OTHER, A_STREET)},
                                   {"País o región del domicilio", adr(HOME, A_COUNTRY)}}},
    {"Zimbra (Outlook), French", {{"Prénom", FIRST}, {"Nom", LAST}, {"Téléphone principal", tel(PRIMARY)},
                                  {"Rue (autre)", adr(OTHER, A_STREET)}, {"B.P. professionnelle", adr(WORK, A_POBOX)}}},
    {"Zimbra (Outlook), Italian", {{"Nome", FIRST}, {"Cognome", LAST}, {"Cellulare", tel(MOBILE)},
                                   {"Altro telefono", tel(OTHER_TEL)}, {"Via (ab.)", adr(HOME, A_STREET)},
                                   {"CAP (uff.)", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Outlook), Dutch", {{"Voornaam", FIRST}, {"Achternaam", LAST}, {"Mobiele telefoon", tel(MOBILE)},
                                 {"Telefoon op werk", tel(WORK_TEL)}, {"Huisadres, straat", adr(HOME, A_STREET)},
                                 {"Werkadres, postcode", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Outlook), Polish", {{"Imię", FIRST}, {"Nazwisko", LAST}, {"Telefon komórkowy", tel(MOBILE)},
                                  {"Faks służbowy", tel(WORK_FAX)}, {"Adres domowy - ulica", adr(HOME, A_STREET)},
                                  {"Inny adres - kod pocztowy", adr(OTHER, A_POSTAL)}}},
    {"Zimbra (Outlook), Portuguese (Brazil)", {{"Primeiro nome", FIRST}, {"Sobrenome", LAST}, {"Empresa", ORG},
                                               {"Telefone celular", tel(MOBILE)},
                                               {"Endereço residencial", adr(HOME, A_STREET)},
                                               {"CEP do endereço residencial", adr(HOME, A_POSTAL)}}},
    {"Zimbra (Outlook), Russian", {{"Имя", FIRST}, {"Фамилия", LAST}, {"Телефон переносной", tel(MOBILE)},
                                   {"Домашний телефон", tel(HOME_TEL)}, {"Улица (дом. адрес)", adr(HOME, A_STREET)},
                                   {"Индекс (раб. адрес)", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Outlook), Swedish", {{"Förnamn", FIRST}, {"Efternamn", LAST}, {"Företag", ORG},
                                   {"Mobiltelefon", tel(MOBILE)}, {"Gatuadress, hem", adr(HOME, A_STREET)},
                                   {"Postadress, arbete", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Outlook), Turkish", {{"İlk Adı", FIRST}, {"Soyadı", LAST}, {"Şirket", ORG}, {"Cep Telefonu", tel(MOBILE)},
                                   {"Ev-Cadde", adr(HOME, A_STREET)}, {"İş-Posta Kodu", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Outlook), Japanese", {{"名", FIRST}, {"姓", LAST}, {"会社電話", tel(WORK_TEL)}, {"自宅電話", tel(HOME_TEL)},
                                    {"市町村 (自宅)", adr(HOME, A_CITY)}, {"国 (会社)/地域", adr(WORK, A_COUNTRY)}}},
    {"Zimbra (Windows Live Mail), Arabic", {{"الاسم الأول", FIRST}, {"اسم العائلة", LAST}, {"الشركة", ORG},
                                            {"الهاتف الجوال", tel(MOBILE)}, {"شارع المنزل", adr(HOME, A_STREET)},
                                            {"الرمز البريدي للعمل", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Windows Live Mail), Danish", {{"Fornavn", FIRST}, {"Telefon (privat)", tel(HOME_TEL)},
                                            {"Adresse (arbejde)", adr(WORK, A_STREET)},
                                            {"Delstat (privat)", adr(HOME, A_REGION)}}},
    {"Zimbra (Windows Live Mail), German", {{"Vorname", FIRST}, {"2. Vorname", {col_kind::middle_name}},
                                            {"Telefon (geschäftlich)", tel(WORK_TEL)},
                                            {"Straße (privat)", adr(HOME, A_STREET)}}},
    {"Zimbra (Windows Live Mail), Spanish", {{"Nombre", FIRST}, {"Compañía", ORG}, {"Fax del trabajo", tel(WORK_FAX)},
                                             {"Calle", adr(HOME, A_STREET)},
                                             {"Ciudad de residencia", adr(HOME, A_CITY)}}},
    {"Zimbra (Windows Live Mail), French", {{"Nom", LAST}, {"Téléphone mobile", tel(MOBILE)},
                                            {"Téléphone professionnel", tel(WORK_TEL)},
                                            {"Département (domicile)", adr(HOME, A_REGION)}}},
    {"Zimbra (Windows Live Mail), Hindi", {{"प्रथम नाम", FIRST}, {"अंतिम नाम", LAST}, {"कंपनी", ORG},
                                           {"मोबाइल फ़ोन", tel(MOBILE)}, {"घर का पता", adr(HOME, A_STREET)},
                                           {"व्यवसाय का पिन कोड", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Windows Live Mail), Italian", {{"Cognome", LAST}, {"Telefono (abitazione)", tel(HOME_TEL)},
                                             {"Fax (ufficio)", tel(WORK_FAX)}, {"Via (uff.)", adr(WORK, A_STREET)}}},
    {"Zimbra (Windows Live Mail), Japanese", {{"名", FIRST}, {"姓", LAST}, {"勤務先電話番号", tel(WORK_TEL)},
                                              {"自宅の番地", adr(HOME, A_STREET)},
                                              {"勤務先の郵便番号", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Windows Live Mail), Korean", {{"이름(성 제외)", FIRST}, {"성", LAST}, {"회사", ORG}, {"휴대폰", tel(MOBILE)},
                                            {"주소(집)", adr(HOME, A_STREET)}, {"우편 번호(회사)", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Windows Live Mail), Dutch", {{"Voornaam", FIRST}, {"Telefoon werk", tel(WORK_TEL)},
                                           {"Plaats thuis", adr(HOME, A_CITY)}, {"Postcode werk", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Windows Live Mail), Polish", {{"Imię", FIRST}, {"Telefon domowy", tel(HOME_TEL)},
                                            {"Ulica (dom)", adr(HOME, A_STREET)},
                                            {"Kod pocztowy (biuro)", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Windows Live Mail), Portuguese (Brazil)", {{"Sobrenome", LAST}, {"Celular", tel(MOBILE)},
                                                         {"Rua do Endereço Residencial", adr(HOME, A_STREET)},
                                                         {"CEP do Endereço Comercial", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Windows Live Mail), Russian", {{"Имя", FIRST}, {"Компания", ORG}, {"Мобильный телефон", tel(MOBILE)},
                                             {"Улица", adr(HOME, A_STREET)},
                                             {"Служ. адрес, почтовый код", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Windows Live Mail), Swedish", {{"Förnamn", FIRST}, {"Telefon, företag", tel(WORK_TEL)},
                                             {"Adress, hem", adr(HOME, A_STREET)},
                                             {"Postnummer, företag", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Windows Live Mail), Turkish", {{"Soyadı", LAST}, {"İş Telefonu", tel(WORK_TEL)},
                                             {"Ev Cadde", adr(HOME, A_STREET)}, {"İş İl", adr(WORK, A_REGION)}}},
    {"Zimbra (Windows Live Mail), Chinese (Simplified)", {{"名", FIRST}, {"姓", LAST}, {"公司", ORG},
                                                          {"移动电话", tel(MOBILE)}, {"住宅所在街道", adr(HOME, A_STREET)},
                                                          {"公司所在地的邮政编码", adr(WORK, A_POSTAL)}}},
    {"Zimbra (Windows Live Mail), Chinese (Hong Kong)", {{"名字", FIRST}, {"姓氏", LAST}, {"公司", ORG},
                                                         {"行動電話", tel(MOBILE)}, {"住家所在街道地址", adr(HOME, A_STREET)},
                                                         {"公司所在郵遞區號", adr(WORK, A_POSTAL)}}},
    {"Horde Turba", {{"firstname", FIRST}, {"lastname", LAST}, {"middlenames", {col_kind::middle_name}}, {"company", ORG},
                     {"cellPhone", tel(MOBILE)}, {"homeProvince", adr(HOME, A_REGION)},
                     {"workPOBox", adr(WORK, A_POBOX)}}},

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
    {"Shopify (default address)", {{"First Name", FIRST}, {"Last Name", LAST}, {"Default Address Company", ORG},
                                   {"Default Address Address1", adr(HOME, A_STREET)},
                                   {"Default Address Province Code", adr(HOME, A_REGION)},
                                   {"Default Address Zip", adr(HOME, A_POSTAL)}, {"Default Address Phone", tel(OTHER_TEL)},
                                   {"Phone", tel(PRIMARY)}}},
    {"Shopware", {{"first_name", FIRST}, {"last_name", LAST}, {"billing_company", ORG},
                  {"billing_street", adr(HOME, A_STREET)}, {"billing_zipcode", adr(HOME, A_POSTAL)},
                  {"shipping_street", adr(OTHER, A_STREET)}, {"billing_phone_number", tel(PRIMARY)},
                  {"shipping_phone_number", tel(OTHER_TEL)}}},
    {"PrestaShop, English", {{"First name", FIRST}, {"Last name", LAST}, {"Company", ORG},
                             {"Address", adr(HOME, A_STREET)}, {"Zip/postal code", adr(HOME, A_POSTAL)}}},
    {"PrestaShop, German", {{"Vorname", FIRST}, {"Nachname", LAST}, {"Firma", ORG}, {"Adresse", adr(HOME, A_STREET)},
                            {"Postleitzahl", adr(HOME, A_POSTAL)}, {"Land", adr(HOME, A_COUNTRY)}}},
    {"PrestaShop, French", {{"Prénom", FIRST}, {"Nom", LAST}, {"Société", ORG}, {"Adresse", adr(HOME, A_STREET)},
                            {"Code postal", adr(HOME, A_POSTAL)}, {"Ville", adr(HOME, A_CITY)}}},
    {"PrestaShop, Spanish", {{"Nombre", FIRST}, {"Apellidos", LAST}, {"Empresa", ORG},
                             {"Dirección", adr(HOME, A_STREET)}, {"Código postal", adr(HOME, A_POSTAL)}}},
    {"PrestaShop, Italian", {{"Nome", FIRST}, {"Cognome", LAST}, {"Azienda", ORG}, {"Indirizzo", adr(HOME, A_STREET)},
                             {"Codice postale", adr(HOME, A_POSTAL)}, {"Città", adr(HOME, A_CITY)},
                             {"Nazione", adr(HOME, A_COUNTRY)}}},
    {"Brevo, French", {{"PRENOM", FIRST}, {"NOM", LAST}, {"COMPANY", ORG}, {"SMS", tel(MOBILE)},
                       {"STREET", adr(HOME, A_STREET)}, {"POSTCODE", adr(HOME, A_POSTAL)}}},
    {"Brevo", {{"FIRSTNAME", FIRST}, {"LASTNAME", LAST}, {"SMS", tel(MOBILE)}, {"LANDLINE_NUMBER", tel(OTHER_TEL)}}},
    {"Mautic", {{"firstname", FIRST}, {"lastname", LAST}, {"mobile", tel(MOBILE)}, {"zipcode", adr(HOME, A_POSTAL)},
                {"companyname", ORG}, {"companyaddress1", adr(WORK, A_STREET)}, {"companyfax", tel(WORK_FAX)}}},
    {"Constant Contact", {{"First Name", FIRST}, {"Last Name", LAST}, {"Phone Number - Home", tel(HOME_TEL)},
                          {"Phone Number - Work", tel(WORK_TEL)}, {"Home Address Line 1", adr(HOME, A_STREET)},
                          {"Work Address Line 2", adr(WORK, A_STREET2)}, {"Zip / Postal Code", adr(HOME, A_POSTAL)}}},
    {"eBay", {{"buyerFirstName", FIRST}, {"buyerLastName", LAST}, {"buyerPhone", tel(PRIMARY)},
              {"buyerAddressLine1", adr(HOME, A_STREET)}, {"buyerStateOrProvince", adr(HOME, A_REGION)},
              {"buyerPostalCode", adr(HOME, A_POSTAL)}}},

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
  };
  for (const auto &c : cases) {
    sample_result got = read_sample("csv", c.input);
    EXPECT_EQ(got.error, "") << c.shape;
    EXPECT_EQ(got.kept, std::vector<std::string>{c.kept}) << c.shape;
  }
}
