// Fields (text.cpp): values put into a record's fields and read from them, with what a
// reader changed in each value, and the names, quoting and joining the messages use.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a reader changed in the values of the record it made last, field by field: a value
// transliterated, shortened to fit, or left out, and the NANP template ("form"). A caller of
// card_record or csv_map_record reads them after the call; they are cleared when the next
// record is begun. FLD_COMPANY: the company name across the two name fields.
constexpr int FLD_COMPANY = -1;
struct field_change {
  int field;
  std::string from, to;  // as the input had it, and as stored ("" when left out)
  const char *how;       // "transliterated", "shortened", "left out", "form", "trunk 0 dropped"...
};
extern thread_local std::vector<field_change> field_changes;  // each reading thread its own
// The hash of the values the reader made its last record from (every value of the card or
// row as the input has it, but those that tell only which copy it is): two records of one
// name are one person met again only when these agree too. Set by the reader before it
// hands the record on; each reading thread its own.
extern thread_local std::uint64_t record_source;
std::uint64_t source_mix(std::uint64_t h, std::string_view value);
extern bool strict_values;  // --strict: a value too wide or transliterated, or a phone that does not fit, refuses
void changes_begin();
void blank_record(char *rec);
bool put_field(char *rec, int k, std::string_view value, std::string &reason);
// na_country: the address is in a North American country (an eleven-digit number beginning
// with 1 is then North American).
bool put_phone(char *rec, const std::string &value, bool as_written, std::string &reason, bool na_country = false);
bool put_phones(char *rec, const std::vector<std::string> &numbers, bool as_written, std::string &reason,
                bool na_country = false);
// Whether a number's first digit is 1 with no "+" before it: only such a number asks the
// address whether it is North American.
bool leading_one(const std::string &number);
bool put_full_name(char *rec, std::string_view full, std::string &reason);
bool put_company(char *rec, std::string_view org, std::string &reason);
bool check_name(const char *rec, std::string &reason);
std::string get_field(const char *rec, int k, bool *odd = nullptr);
std::string name_of(const char *rec);
std::string quoted(const std::string &value);
// The report's line for one value stored in another form ("stored as: WHO: phone ..." or
// "left out: WHO: ..."), without its line end; "" for the phone template, the ordinary rule.
std::string change_line(const field_change &c, const std::string &who);
bool vcf_name(const std::string &name);  // a visible file name ending in .vcf, any case
std::string join_nonempty(const std::vector<std::string> &parts, const char *sep);
