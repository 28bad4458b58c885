// The companion tool's benchmark people (people.cpp): the same ones from the same index.
#pragma once
#include <string>
#include <vector>

namespace bench {

struct person {
  std::string last, first, email, street, city, country;  // UTF-8
  std::vector<std::string> tel;                            // two or three
};

person person_of(long i);
std::string vcard_of(const person &p);           // vCard 3.0
std::string record_of(const person &p);          // the programs' 120 bytes
std::string abook_of(const person &p, long i);   // one entry of abook's address book
std::string data_file_of(long n);                // people [0, n) as a data file, in order

}  // namespace bench
