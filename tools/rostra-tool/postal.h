// Postal abbreviations and countries (postal.cpp): address lines shortened to fit, and
// country names and the locale's country as codes. Values in code-page-437 bytes.
#pragma once
#include <cstddef>
#include <string>

bool abbreviate_line(std::string &bytes, std::size_t width);
bool country_code(const std::string &name, std::string &code);
std::string locale_country();
bool nanp_country(const std::string &utf8);  // the one function here that takes UTF-8
