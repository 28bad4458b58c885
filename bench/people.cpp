// The companion tool's benchmark people: made from a fixed seed, so every run and every
// machine gets the same ones. Names with accents (all of them letters code page 437 has),
// international phone numbers in the forms phones write them, several TEL, e-mail, a postal
// address; as vCard 3.0, as the programs' data file and as abook's address book.
#include "people.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "layout.h"

namespace bench {

namespace {

const char *const SYL[] = {"ber", "ko", "mül", "san", "ta", "ri", "lo", "vé", "na", "dar", "sö", "el",
                           "ün", "fa", "go", "hå", "in", "jo", "ça", "pe", "qu", "ros", "ste", "wi"};
const char *const FIRST[] = {"Anna",   "Björn", "Clara", "Dário",  "Émile", "Frida",  "Günter", "Hélène",
                             "Ingrid", "José",  "Kåre",  "Laëtitia", "Míkel", "Noël",  "Oskar", "Paço",
                             "Renée",  "Sören", "Tomás", "Ursula", "Vítor", "Wanda",  "Xènia", "Yusuf"};
const char *const STREET[] = {"Hauptstraße", "rue de la Paix", "Calle Mayor", "Main Street", "Storgatan", "Via Roma"};
const char *const CITY[] = {"München 80331", "Paris 75002", "Madrid 28013", "Springfield IL 62701", "Göteborg 41103",
                            "Roma 00184"};
const char *const COUNTRY[] = {"Germany", "France", "Spain", "USA", "Sweden", "Italy"};
const char *const PREFIX[] = {"+49 89 ", "+33 1 ", "+34 91 ", "+1 217-555-", "+46 31 ", "+39 06 "};

// A small generator of its own: the same numbers everywhere.
struct lcg {
  unsigned long long s;
  unsigned next() { return unsigned((s = s * 6364136223846793005ull + 1442695040888963407ull) >> 33); }
};

// The UTF-8 of the syllables and names above into code page 437 (only these letters).
std::string cp437(const std::string &u) {
  static const struct { const char *utf8; char cp; } map[] = {
      {"ü", '\x81'}, {"é", '\x82'}, {"å", '\x86'}, {"ç", '\x87'}, {"ë", '\x89'}, {"è", '\x8A'}, {"ö", '\x94'},
      {"á", '\xA0'}, {"í", '\xA1'}, {"ó", '\xA2'}, {"ú", '\xA3'}, {"ñ", '\xA4'}, {"ß", '\xE1'}, {"É", '\x90'}};
  std::string s;
  for (std::size_t i = 0; i < u.size();) {
    bool done = false;
    for (const auto &m : map) {
      std::size_t n = std::strlen(m.utf8);
      if (u.compare(i, n, m.utf8) == 0) {
        s += m.cp, i += n, done = true;
        break;
      }
    }
    if (!done) s += u[i++];
  }
  return s;
}

std::string digits(lcg &g, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char('0' + g.next() % 10);
  return s;
}

}  // namespace

person person_of(long i) {
  lcg g{static_cast<unsigned long long>(i) * 2654435761ull + 12345};
  g.next();
  person p;
  // Three syllables, a first name and an initial from a shuffled index: every person of
  // the first 8.6 million has a name of their own.
  const long span = 24L * 24 * 24 * 24 * 26;
  long j = (i * 7919 + 13) % span;
  std::string last;
  for (int k = 0; k < 3; ++k, j /= 24) last += SYL[j % 24];
  if (last[0] >= 'a' && last[0] <= 'z') last[0] = char(last[0] - 32);
  p.last = last;
  p.first = FIRST[j % 24];
  j /= 24;
  p.first += std::string(" ") + char('A' + j % 26) + ".";
  int where = int(g.next() % 6);
  p.tel = {PREFIX[where] + digits(g, 4), "+44 20 7946 " + digits(g, 4)};
  if (g.next() % 2) p.tel.push_back("+81 3-" + digits(g, 4) + "-" + digits(g, 4));
  p.email = "person" + std::to_string(i) + "@example.org";
  p.street = std::to_string(1 + g.next() % 200) + " " + STREET[where];
  p.city = CITY[where];
  p.country = COUNTRY[where];
  return p;
}

std::string vcard_of(const person &p) {
  std::string s = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + p.last + ";" + p.first + ";;;\r\nFN:" + p.first + " " + p.last +
                  "\r\n";
  static const char *const kind[] = {"WORK", "CELL", "HOME"};
  for (std::size_t k = 0; k < p.tel.size(); ++k) s += std::string("TEL;TYPE=") + kind[k % 3] + ":" + p.tel[k] + "\r\n";
  s += "EMAIL;TYPE=INTERNET:" + p.email + "\r\nADR;TYPE=HOME:;;" + p.street + ";" + p.city + ";;;" + p.country + "\r\n";
  return s + "END:VCARD\r\n";
}

// As the programs store them: blank-padded fields, cut where they are too long.
std::string record_of(const person &p) {
  std::string r(RECLEN, ' ');
  auto put = [&](int k, const std::string &v) {
    std::string b = cp437(v).substr(0, std::size_t(rec_field[k].width));
    r.replace(std::size_t(rec_field[k].offset), b.size(), b);
  };
  put(FLD_LNAME, p.last), put(FLD_FNAME, p.first), put(FLD_PHONE, p.tel[0]);
  put(FLD_ADDR1, p.street), put(FLD_ADDR2, p.city), put(FLD_ADDR3, p.country), put(FLD_UDATE, "12/24/26");
  return r;
}

std::string abook_of(const person &p, long i) {
  return "[" + std::to_string(i) + "]\nname=" + p.first + " " + p.last + "\nemail=" + p.email + "\naddress=" + p.street +
         "\ncity=" + p.city + "\ncountry=" + p.country + "\nphone=" + p.tel[0] + "\nmobile=" + p.tel[1] + "\n\n";
}

// The data file of people [0, n): the programs' order, one record a key (the first kept).
std::string data_file_of(long n) {
  std::vector<std::string> recs;
  recs.reserve(std::size_t(n));
  for (long i = 0; i < n; ++i) recs.push_back(record_of(person_of(i)));
  auto key = [](const std::string &r) {
    std::string k = r.substr(0, KEYLEN);
    for (char &c : k)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    return k;
  };
  std::stable_sort(recs.begin(), recs.end(), [&](const std::string &a, const std::string &b) { return key(a) < key(b); });
  recs.erase(std::unique(recs.begin(), recs.end(), [&](const std::string &a, const std::string &b) { return key(a) == key(b); }),
             recs.end());
  std::string all;
  all.reserve(recs.size() * RECLEN);
  for (const auto &r : recs) all += r;
  return all;
}

}  // namespace bench
