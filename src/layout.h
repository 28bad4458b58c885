// The address record as it is stored: eight blank-padded text fields without terminators,
// 120 bytes back to back, and the table of their names, offsets and widths that the forms,
// the list line and the printing read. Plain data only: no console, no list, no file.
#pragma once
#include <cstddef>

// One address: the eight fields (the stored form), then the list links.
struct addrrec {
  char lname[10];
  char fname[15];
  char categ[3];
  char phone[14];
  char addr1[25];
  char addr2[25];
  char addr3[20];
  char udate[8];
  addrrec *prev;
  addrrec *next;
};
constexpr int RECLEN = 120;  // the stored bytes of a record
constexpr int KEYLEN = 25;   // the key: lname followed by fname

// One field of the record: its name, where it starts in the stored bytes, how wide it is.
struct recfield {
  const char *name;
  int offset, width;
};

// The fields in stored order.
enum { FLD_LNAME, FLD_FNAME, FLD_CATEG, FLD_PHONE, FLD_ADDR1, FLD_ADDR2, FLD_ADDR3, FLD_UDATE, NFIELDS };
inline constexpr recfield rec_field[NFIELDS] = {
    {"lname", 0, 10}, {"fname", 10, 15}, {"categ", 25, 3},  {"phone", 28, 14},
    {"addr1", 42, 25}, {"addr2", 67, 25}, {"addr3", 92, 20}, {"udate", 112, 8}};

// The table and the struct describe the same bytes.
#define REC_FIELD_IS(k, f) \
  static_assert(rec_field[k].offset == offsetof(addrrec, f) && rec_field[k].width == sizeof addrrec::f, #f)
REC_FIELD_IS(FLD_LNAME, lname);
REC_FIELD_IS(FLD_FNAME, fname);
REC_FIELD_IS(FLD_CATEG, categ);
REC_FIELD_IS(FLD_PHONE, phone);
REC_FIELD_IS(FLD_ADDR1, addr1);
REC_FIELD_IS(FLD_ADDR2, addr2);
REC_FIELD_IS(FLD_ADDR3, addr3);
REC_FIELD_IS(FLD_UDATE, udate);
#undef REC_FIELD_IS
static_assert(rec_field[FLD_UDATE].offset + rec_field[FLD_UDATE].width == RECLEN, "eight fields, 120 bytes");
static_assert(rec_field[FLD_FNAME].offset + rec_field[FLD_FNAME].width == KEYLEN, "the key is lname, fname");

// The first byte of field k of a record.
inline char *field_at(addrrec *p, int k) { return reinterpret_cast<char *>(p) + rec_field[k].offset; }
inline const char *field_at(const addrrec *p, int k) {
  return reinterpret_cast<const char *>(p) + rec_field[k].offset;
}
