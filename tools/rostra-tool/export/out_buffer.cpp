// The one buffer the output of an export or a query goes through, so that a record's form
// is written straight into it and standard output is written a buffer at a time.
#include <cstdio>
#include <cstring>

#include "export/export_p.h"

// The output of an export or a query, gathered before it is written.
static struct out_buffer {
  char buf[1 << 16];  // the bytes not yet written
  std::size_t len;    // how many of buf hold output
  std::FILE *file;    // where they go: null for standard output
} ob;

void out_to(std::FILE *f) { ob.file = f; }

void out_put(const char *s, std::size_t n) {
  if (ob.len + n > sizeof ob.buf) {
    out_flush();
    if (n > sizeof ob.buf) return void(std::fwrite(s, 1, n, ob.file ? ob.file : stdout));
  }
  std::memcpy(ob.buf + ob.len, s, n);
  ob.len += n;
}

char *out_room(std::size_t n) {
  if (ob.len + n > sizeof ob.buf) out_flush();
  return ob.buf + ob.len;
}

void out_used(std::size_t n) { ob.len += n; }

// Into standard output, whose errors output_done reports at the end.
void out_flush() {
  if (ob.len) std::fwrite(ob.buf, 1, ob.len, ob.file ? ob.file : stdout);
  ob.len = 0;
}
