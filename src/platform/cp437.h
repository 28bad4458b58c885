// Code page 437, the character set of text video memory.
#pragma once

namespace pc {

char32_t cp437_to_unicode(unsigned char c);  // 0 shows as a blank; 1-31 and 127 as glyphs
int unicode_to_cp437(char32_t u);            // -1 when code page 437 has no such character

}  // namespace pc
