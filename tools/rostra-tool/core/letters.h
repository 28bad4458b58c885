// Latin letters (letters.cpp): the plain form of each letter of the Latin script and the
// canonical compositions of a letter and a mark, from the table letters_gen makes out of
// ICU at build time. Which of them code page 437 has is charset.cpp's business.
#pragma once

// The plain letters of a Latin letter with a mark or a ligature (ễ "e", ı "i", Þ "TH", Œ "OE",
// ł "l", Ǽ "AE"); "" for any other character (other scripts, signs, letters without one).
const char *latin_plain(char32_t c);
// Whether c is a small letter (ASCII and the Latin script's).
bool small_letter(char32_t c);
// The one letter that base and a combining mark after it are (e and U+0301 é); 0 when none.
char32_t composed(char32_t base, char32_t mark);
