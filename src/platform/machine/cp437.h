// Code page 437, the character set of text video memory.
#pragma once
#include <string>

namespace pc {

char32_t cp437_to_unicode(unsigned char c);  // 0 shows as a blank; 1-31 and 127 as glyphs
int unicode_to_cp437(char32_t u);            // -1 when code page 437 has no such character
// For terminals without Unicode: the character of the VT100 line-drawing set (as terminfo's
// acsc names it: 'q' a horizontal line, 'l' a top left corner, ...) nearest to code c, the
// double lines as single ones; 0 when it has none.
char cp437_acs(unsigned char c);
// The ASCII character nearest to the lines and arrows of code c ('-', '|', '+', '^', ...),
// for a terminal without a line-drawing set; 0 for any other.
char cp437_ascii(unsigned char c);

// Character c appended to s as UTF-8, and the number of bytes that takes: the one encoder
// of the programs and the tool.
void put_utf8(std::string &s, char32_t c);
int utf8_len(char32_t c);

}  // namespace pc
