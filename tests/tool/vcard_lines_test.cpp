// A card's content lines as the sync reads them (every byte in one line, the colon outside
// quotes, soft breaks) and as the export reads a card of its own (the first colon, blank
// lines dropped): folded lines, CR and LF line ends, quoted colons, soft breaks, blank lines.
#include <gtest/gtest.h>

#include "vcard/vcard.h"

namespace {

std::string colon_text(const vline &l) {
  return l.colon == std::string::npos ? "-" : std::to_string(l.colon);
}

// Each line as "text|colon", with its bytes "begin-end|" before it when ranges is set.
std::string shown_lines(const std::vector<vline> &lines, bool ranges) {
  std::string s;
  for (const auto &l : lines) {
    if (ranges) s += std::to_string(l.begin) + "-" + std::to_string(l.end) + "|";
    s += l.text + "|" + colon_text(l) + " ";
  }
  return s;
}

}  // namespace

TEST(ToolVcardLines, EachReaderReadsItsWay) {
  struct {
    const char *bytes, *sync, *own;
  } cases[] = {
      {"BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n",
       "0-13|BEGIN:VCARD|5 13-21|FN:Ann|2 21-32|END:VCARD|3 ",
       "BEGIN:VCARD|5 FN:Ann|2 END:VCARD|3 "},
      {"N:Do\n e;J\n\tohn\nFN:x",
       "0-15|N:Doe;John|1 15-19|FN:x|2 ",
       "N:Doe;John|1 FN:x|2 "},
      {"TEL;X=\"a:b\":123\r\nX;Y=\"q:\r\n",
       "0-17|TEL;X=\"a:b\":123|11 17-26|X;Y=\"q:|- ",
       "TEL;X=\"a:b\":123|8 X;Y=\"q:|6 "},
      {"NOTE;ENCODING=QUOTED-PRINTABLE:a=\r\nb=\r\n c\r\nFN:d=\r\ne\r\n",
       "0-43|NOTE;ENCODING=QUOTED-PRINTABLE:ab c|30 43-50|FN:d=|2 50-53|e|- ",
       "NOTE;ENCODING=QUOTED-PRINTABLE:a=|30 b=c|- FN:d=|2 e|- "},
      {"QUOTED-PRINTABLE=\nX:1\n",
       "0-18|QUOTED-PRINTABLE=|- 18-22|X:1|1 ",
       "QUOTED-PRINTABLE=|- X:1|1 "},
      {"FN:A\r\n\r\n B\r\n\r\nC:1\r\n \r\n",
       "0-6|FN:A|2 6-12|B|- 12-14||- 14-22|C:1|1 ",
       "FN:AB|2 C:1|1 "},
      {"FN:A\r\r\nPRODID\r\r\n x\rY:1",
       "0-7|FN:A|2 7-22|PRODIDx\rY:1|9 ",
       "FN:A\r|2 PRODID\rx\rY:1|10 "},
      {" X:1\n\tY:2\n\n",
       "0-10| X:1Y:2|2 10-11||- ",
       " X:1Y:2|2 "},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(shown_lines(vcard_lines(c.bytes, vline_opts{}), true), c.sync) << c.bytes;
    EXPECT_EQ(shown_lines(vcard_lines(c.bytes, own_card_lines), false), c.own) << c.bytes;
  }
}
