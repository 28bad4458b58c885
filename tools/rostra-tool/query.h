// Look-up (query.cpp): the lines a query prints, and a record matched by name or by the
// digits of its phone.
#pragma once
#include <string>

std::string query_line(const char *rec);
std::string query_header();
bool name_matches(const char *rec, const std::string &text);
bool phone_matches(const char *rec, const std::string &digits);
std::string digits_of(const std::string &s);
