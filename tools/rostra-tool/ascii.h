// Plain ASCII helpers on strings (ascii.cpp): upper case and trimmed blanks, used by the
// character, field and postal code alike.
#pragma once
#include <string>

std::string upper(std::string s);  // ASCII letters only
std::string trim(const std::string &s);  // blanks and tabs at both ends
