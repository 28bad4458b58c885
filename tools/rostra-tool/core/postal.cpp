// Making an address line fit its field the way the post writes it short: the usual street
// and direction words by their postal abbreviations, a country by its ISO 3166 code (or
// left out when it is the user's own, as a letter inside the country needs none). Values
// are code-page-437 bytes; words are compared with case ignored.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"

namespace {

struct abbrev {
  const char *word, *abbr;
};

// The words of a street or city line and their abbreviations (the USPS's and the Royal
// Mail's common forms).
const abbrev street_words[] = {
    {"STREET", "St"},      {"AVENUE", "Ave"},     {"ROAD", "Rd"},        {"BOULEVARD", "Blvd"},  {"DRIVE", "Dr"},
    {"SUITE", "Ste"},      {"APARTMENT", "Apt"},  {"NORTH", "N"},        {"SOUTH", "S"},         {"EAST", "E"},
    {"WEST", "W"},         {"NORTHEAST", "NE"},   {"NORTHWEST", "NW"},   {"SOUTHEAST", "SE"},    {"SOUTHWEST", "SW"},
    {"LANE", "Ln"},        {"COURT", "Ct"},       {"PLACE", "Pl"},       {"SQUARE", "Sq"},       {"TERRACE", "Ter"},
    {"PARKWAY", "Pkwy"},   {"HIGHWAY", "Hwy"},    {"CIRCLE", "Cir"},     {"BUILDING", "Bldg"},   {"FLOOR", "Fl"},
    {"ROOM", "Rm"},        {"DEPARTMENT", "Dept"}, {"EXPRESSWAY", "Expy"}, {"FREEWAY", "Fwy"},   {"HEIGHTS", "Hts"},
    {"JUNCTION", "Jct"},   {"MOUNT", "Mt"},       {"MOUNTAIN", "Mtn"},   {"POINT", "Pt"},        {"ROUTE", "Rte"},
    {"SAINT", "St"},       {"FORT", "Ft"},        {"CENTER", "Ctr"},     {"CENTRE", "Ctr"},      {"CRESCENT", "Cres"},
    {"TRAIL", "Trl"},      {"TURNPIKE", "Tpke"},  {"ALLEY", "Aly"},      {"GARDENS", "Gdns"},    {"GROVE", "Grv"},
    {"PLAZA", "Plz"},      {"STATION", "Sta"},    {"NUMBER", "No"},
};

// Country names longer than the 20-character field (and common short forms of them, for
// the user's own country) with their ISO 3166 codes.
const abbrev countries[] = {
    {"UNITED STATES OF AMERICA", "US"},
    {"UNITED STATES", "US"},
    {"USA", "US"},
    {"U.S.A.", "US"},
    {"VEREINIGTE STAATEN VON AMERIKA", "US"},
    {"UNITED KINGDOM OF GREAT BRITAIN AND NORTHERN IRELAND", "GB"},
    {"UNITED KINGDOM", "GB"},
    {"GREAT BRITAIN AND NORTHERN IRELAND", "GB"},
    {"FEDERAL REPUBLIC OF GERMANY", "DE"},
    {"BUNDESREPUBLIK DEUTSCHLAND", "DE"},
    {"DEUTSCHLAND", "DE"},
    {"GERMANY", "DE"},
    {"SCHWEIZERISCHE EIDGENOSSENSCHAFT", "CH"},
    {"REPUBLIK \x99STERREICH", "AT"},
    {"BOSNIA AND HERZEGOVINA", "BA"},
    {"CENTRAL AFRICAN REPUBLIC", "CF"},
    {"DEMOCRATIC REPUBLIC OF THE CONGO", "CD"},
    {"CONGO, THE DEMOCRATIC REPUBLIC OF THE", "CD"},
    {"REPUBLIC OF THE CONGO", "CG"},
    {"SAINT VINCENT AND THE GRENADINES", "VC"},
    {"SAINT KITTS AND NEVIS", "KN"},
    {"SAO TOME AND PRINCIPE", "ST"},
    {"TURKS AND CAICOS ISLANDS", "TC"},
    {"NORTHERN MARIANA ISLANDS", "MP"},
    {"BRITISH VIRGIN ISLANDS", "VG"},
    {"VIRGIN ISLANDS, BRITISH", "VG"},
    {"UNITED STATES VIRGIN ISLANDS", "VI"},
    {"VIRGIN ISLANDS, U.S.", "VI"},
    {"SAINT PIERRE AND MIQUELON", "PM"},
    {"KOREA, REPUBLIC OF", "KR"},
    {"REPUBLIC OF KOREA", "KR"},
    {"DEMOCRATIC PEOPLE'S REPUBLIC OF KOREA", "KP"},
    {"LAO PEOPLE'S DEMOCRATIC REPUBLIC", "LA"},
    {"IRAN (ISLAMIC REPUBLIC OF)", "IR"},
    {"ISLAMIC REPUBLIC OF IRAN", "IR"},
    {"BOLIVIA (PLURINATIONAL STATE OF)", "BO"},
    {"VENEZUELA (BOLIVARIAN REPUBLIC OF)", "VE"},
    {"MICRONESIA (FEDERATED STATES OF)", "FM"},
    {"FEDERATED STATES OF MICRONESIA", "FM"},
    {"MOLDOVA, REPUBLIC OF", "MD"},
    {"TANZANIA, UNITED REPUBLIC OF", "TZ"},
    {"UNITED REPUBLIC OF TANZANIA", "TZ"},
    {"PEOPLE'S REPUBLIC OF CHINA", "CN"},
    {"HONG KONG SAR CHINA", "HK"},
    {"HONG KONG SPECIAL ADMINISTRATIVE REGION", "HK"},
    {"SYRIAN ARAB REPUBLIC", "SY"},
    {"RUSSIAN FEDERATION", "RU"},
    {"REPUBLIC OF IRELAND", "IE"},
    {"KINGDOM OF THE NETHERLANDS", "NL"},
    {"PAPUA NEW GUINEA", "PG"},
    {"TRINIDAD AND TOBAGO", "TT"},
    {"ANTIGUA AND BARBUDA", "AG"},
    {"UNITED ARAB EMIRATES", "AE"},
    {"DOMINICAN REPUBLIC", "DO"},
    {"FALKLAND ISLANDS (MALVINAS)", "FK"},
    {"HOLY SEE (VATICAN CITY STATE)", "VA"},
    {"BRITISH INDIAN OCEAN TERRITORY", "IO"},
    {"FRENCH SOUTHERN TERRITORIES", "TF"},
    {"HEARD ISLAND AND MCDONALD ISLANDS", "HM"},
    {"SOUTH GEORGIA AND THE SOUTH SANDWICH ISLANDS", "GS"},
    {"UNITED STATES MINOR OUTLYING ISLANDS", "UM"},
    {"SAINT HELENA, ASCENSION AND TRISTAN DA CUNHA", "SH"},
    {"BONAIRE, SINT EUSTATIUS AND SABA", "BQ"},
    {"COCOS (KEELING) ISLANDS", "CC"},
    {"SVALBARD AND JAN MAYEN", "SJ"},
    {"WALLIS AND FUTUNA", "WF"},
    {"PALESTINE, STATE OF", "PS"},
    {"NORTH MACEDONIA", "MK"},
    {"REPUBLIC OF NORTH MACEDONIA", "MK"},
    {"DEMOCRATIC REPUBLIC OF TIMOR-LESTE", "TL"},
    {"REPUBLIC OF SOUTH AFRICA", "ZA"},
    {"COMMONWEALTH OF AUSTRALIA", "AU"},
    {"REPUBLIQUE FRANCAISE", "FR"},
    {"FRENCH REPUBLIC", "FR"},
    {"KINGDOM OF SPAIN", "ES"},
    {"REINO DE ESPA\xA5" "A", "ES"},
    {"ESTADOS UNIDOS DE AM\x90RICA", "US"},
    {"\x90TATS-UNIS D'AM\x90RIQUE", "US"},
};

// ASCII letters in upper case; the code page's letters are compared as they are, but its
// accented small letters as their capitals where the code page has both.
std::string fold(const std::string &s) {
  std::string u = upper(s);
  for (char &c : u) {
    switch (static_cast<unsigned char>(c)) {
      case 0x82: c = char(0x90); break;  // e acute
      case 0x94: c = char(0x99); break;  // o umlaut
      case 0x81: c = char(0x9A); break;  // u umlaut
      case 0x84: c = char(0x8E); break;  // a umlaut
      case 0xA4: c = char(0xA5); break;  // n tilde
      default: break;
    }
  }
  return u;
}

// A word in the case it was written in: all capitals stay capitals.
std::string like(const std::string &word, const char *abbr) {
  std::string a = abbr;
  return word == upper(word) && word.size() > 1 ? upper(a) : a;
}

}  // namespace

// The words of a line replaced by their abbreviations, from the last word back, until the
// line fits width; true when it then fits.
bool abbreviate_line(std::string &bytes, std::size_t width) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos <= bytes.size()) {
    std::size_t sp = bytes.find(' ', pos);
    if (sp == std::string::npos) sp = bytes.size();
    words.push_back(bytes.substr(pos, sp - pos));
    pos = sp + 1;
  }
  auto joined = [&] {
    std::string s;
    for (std::size_t i = 0; i < words.size(); ++i) s += (i ? " " : "") + words[i];
    return s;
  };
  for (std::size_t i = words.size(); i-- > 0 && bytes.size() > width;) {
    std::string w = words[i], tail;
    while (!w.empty() && (w.back() == ',' || w.back() == '.')) tail.insert(tail.begin(), w.back()), w.pop_back();
    std::string u = fold(w);
    std::string done;
    for (const auto &a : street_words)
      if (u == a.word && std::strcmp(a.word, upper(a.abbr).c_str()) != 0) done = like(w, a.abbr);
    // German streets: "...strasse" and "...stra\xE1e" as "...str."
    for (const char *suffix : {"STRASSE", "STRA\xE1" "E"})
      if (done.empty() && u.size() >= std::strlen(suffix) && u.compare(u.size() - std::strlen(suffix), std::string::npos, suffix) == 0) {
        done = w.substr(0, w.size() - std::strlen(suffix)) + (w[w.size() - std::strlen(suffix)] == 'S' ? "Str." : "str.");
        if (!tail.empty() && tail[0] == '.') tail.erase(0, 1);
      }
    if (done.empty()) continue;
    words[i] = done + tail;
    bytes = joined();
  }
  return bytes.size() <= width;
}

// The ISO 3166 code of a country written out; false when the name is not in the table.
bool country_code(const std::string &name, std::string &code) {
  std::string u = fold(trim(name));
  for (const auto &c : countries)
    if (u == c.word) return code = c.abbr, true;
  return false;
}

// The user's own country, from the locale's territory (LC_ALL, LC_ADDRESS or LANG, as
// "de_DE.UTF-8"); "" when it names none.
std::string locale_country() {
  for (const char *var : {"LC_ALL", "LC_ADDRESS", "LANG"}) {
    const char *v = std::getenv(var);
    if (!v || !*v) continue;
    std::string s = v;
    std::size_t us = s.find('_');
    if (us == std::string::npos || us + 3 > s.size()) return "";
    std::string t = upper(s.substr(us + 1, 2));
    if (t[0] < 'A' || t[0] > 'Z' || t[1] < 'A' || t[1] > 'Z') return "";
    return t;
  }
  return "";
}

// Whether a country as an address writes it (UTF-8: its name, short or long, or its ISO 3166 code)
// dials +1: the United States and its territories, Canada, and the Caribbean countries of
// the North American Numbering Plan.
bool nanp_country(const std::string &utf8) {
  std::string name;
  char32_t missing = 0;
  if (!to_cp437(utf8, name, missing)) return false;
  static const char *const codes[] = {"US", "USA", "CA", "CAN", "PR", "VI", "GU", "AS", "MP", "AG", "AI", "BB", "BM",
                                      "BS", "DM", "DO", "GD", "JM", "KN", "KY", "LC", "MS", "SX", "TC", "TT", "VC", "VG"};
  static const char *const names[] = {
      "UNITED STATES", "U.S.", "U.S.A.", "AMERICA", "VEREINIGTE STAATEN", "ETATS-UNIS", "\x90TATS-UNIS", "ESTADOS UNIDOS",
      "STATI UNITI", "CANADA", "KANADA", "PUERTO RICO", "GUAM", "AMERICAN SAMOA", "ANGUILLA", "BARBADOS", "BERMUDA",
      "BAHAMAS", "THE BAHAMAS", "DOMINICA", "GRENADA", "JAMAICA", "CAYMAN ISLANDS", "SAINT LUCIA", "MONTSERRAT",
      "SINT MAARTEN"};
  std::string code, u = fold(trim(name));
  if (country_code(u, code)) u = code;
  for (const char *c : codes)
    if (u == c) return true;
  for (const char *n : names)
    if (u == n) return true;
  return false;
}
