// The data file as a stream of records for export and query, and the plain read of
// book_load (no lock, a regular file only, whole records only), a buffer at a time, so
// memory stays the same however many records the file holds.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "book/book.h"
#include "book/book_p.h"
#include "core/core.h"
#include "platform/files/dplace.h"
#include "store.h"

std::string partial_record(long count, std::size_t got) {
  return "ends in a partial record (" + std::to_string(got) + " bytes after record " + std::to_string(count) +
         "); not a data file of whole 120-byte records";
}

static void tell(const std::string &why) { tool_error(std::string(database) + ": " + why); }

bool ds_start(data_stream &s, long long &size) {
  s.count = 0, s.limit = -1, s.pos = s.len = 0, s.failed = false;
  struct stat st;
  s.fd = pc::dfio::open_regular(AT_FDCWD, database, true, st);
  size = s.fd >= 0 ? st.st_size : 0;
  return s.fd >= 0;
}

// A file whose length is not whole records is refused before anything is written.
bool ds_open(data_stream &s) {
  long long size = 0;
  if (!ds_start(s, size)) {
    tell(std::strerror(errno));
    return false;
  }
  if (size % RECLEN != 0) {
    tell(partial_record(long(size / RECLEN), std::size_t(size % RECLEN)));
    return ds_close(s), false;
  }
  return true;
}

// At least one more record in the buffer, unless the file ends (why "") or fails.
static bool fill(data_stream &s, std::string &why) {
  std::size_t left = s.len - s.pos;
  std::memmove(s.buf, s.buf + s.pos, left);
  s.pos = 0, s.len = left;
  while (s.len < std::size_t(RECLEN)) {
    long n = pc::dfio::read_some(s.fd, s.buf + s.len, sizeof s.buf - s.len);
    if (n < 0) {
      s.failed = true, why = "read error";
      return false;
    }
    if (n == 0) break;
    s.len += std::size_t(n);
  }
  if (s.len == 0) return false;
  if (s.len >= std::size_t(RECLEN)) return true;
  s.failed = true, why = partial_record(s.count, s.len);  // the file ends inside a record (cut short meanwhile)
  return false;
}

const char *ds_read(data_stream &s, std::string &why) {
  if (s.failed || s.fd < 0 || (s.limit >= 0 && s.count >= s.limit)) return nullptr;
  if (s.len - s.pos < std::size_t(RECLEN) && !fill(s, why)) return nullptr;
  const char *rec = s.buf + s.pos;
  s.pos += RECLEN;
  ++s.count;
  return rec;
}

const char *ds_next(data_stream &s) {
  std::string why;
  const char *rec = ds_read(s, why);
  if (!why.empty()) tell(why);
  return rec;
}

bool ds_rewind(data_stream &s, long limit) {
  if (s.failed || !pc::dfio::rewind_fd(s.fd)) return false;
  s.pos = s.len = 0, s.count = 0, s.limit = limit;
  return true;
}

void ds_close(data_stream &s) {
  if (s.fd >= 0) pc::dfio::close_fd(s.fd);
  s.fd = -1;
}
