// Characters (charset.cpp): encodings named and decoded into UTF-8, UTF-8 made into
// code-page-437 bytes, and characters and input text shown safely in messages.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/machine/cp437.h"
#include "tool.h"

bool encoding_named(const std::string &name, encoding &e);
bool to_utf8(const std::string &bytes, encoding e, std::string &out, std::size_t *bad);
bool to_cp437(std::string_view utf8, std::string &bytes, char32_t &missing, bool *transliterated = nullptr);
// The bytes of a value that to_cp437 makes without a sure form, written to out when they
// are at most width; -1 (out then undefined) for any other value, which takes to_cp437.
int cp437_fit(std::string_view utf8, char *out, std::size_t width);
int utf8_at(std::string_view s, std::size_t i, char32_t &cp);
using pc::put_utf8;  // the platform's one encoder (cp437.h)
std::string shown(const std::string &s);  // input text made safe for a message
std::string char_name(char32_t c);
