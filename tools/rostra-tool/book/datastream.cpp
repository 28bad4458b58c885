// The data file as a stream of records for export and query. The file is read as
// book_load's plain read reads it (no lock, a regular file only, whole records only), but a
// buffer at a time, so memory stays the same however many records the file holds.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "book/book.h"
#include "core/core.h"
#include "platform/files/dplace.h"
#include "store.h"

static void partial(long count, std::size_t got) {
  tool_error(std::string(database) + ": ends in a partial record (" + std::to_string(got) + " bytes after record " +
             std::to_string(count) + "); not a data file of whole 120-byte records");
}

// A file whose length is not whole records is refused before anything is written.
bool ds_open(data_stream &s) {
  s.count = 0, s.limit = -1, s.pos = s.len = 0, s.failed = false;
  struct stat st;
  s.fd = pc::dfio::open_regular(AT_FDCWD, database, true, st);
  if (s.fd < 0) return tool_error(std::string(database) + ": " + std::strerror(errno)), false;
  if (st.st_size % RECLEN != 0) {
    partial(long(st.st_size / RECLEN), std::size_t(st.st_size % RECLEN));
    return ds_close(s), false;
  }
  return true;
}

const char *ds_next(data_stream &s) {
  if (s.failed || s.fd < 0 || (s.limit >= 0 && s.count >= s.limit)) return nullptr;
  if (s.len - s.pos < std::size_t(RECLEN)) {
    std::size_t left = s.len - s.pos;
    std::memmove(s.buf, s.buf + s.pos, left);
    s.pos = 0, s.len = left;
    while (s.len < std::size_t(RECLEN)) {
      long n = pc::dfio::read_some(s.fd, s.buf + s.len, sizeof s.buf - s.len);
      if (n < 0) {
        s.failed = true;
        tool_error(std::string(database) + ": read error");
        return nullptr;
      }
      if (n == 0) break;
      s.len += std::size_t(n);
    }
    if (s.len == 0) return nullptr;
    if (s.len < std::size_t(RECLEN)) {  // the file was cut short meanwhile
      s.failed = true;
      partial(s.count, s.len);
      return nullptr;
    }
  }
  const char *rec = s.buf + s.pos;
  s.pos += RECLEN;
  ++s.count;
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
