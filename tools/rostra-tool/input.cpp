// Input files read as a stream of lines: one block buffer, one line at a time, so memory
// stays the same whatever the file's size. A line comes with its original bytes (for the
// rejects file) and its text without the line end. What the lines mean is the formats'.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tool.h"

std::string input_name(const std::string &path) {
  return path == "-" ? std::string("standard input") : shown(path);
}

bool in_open(in_file &in, const std::string &path, std::string &error) {
  in = in_file();
  in.path = path;
  in.name = input_name(path);
  if (path == "-") {
    in.f = stdin;
    return true;
  }
  in.f = std::fopen(path.c_str(), "rb");
  struct stat st;
  if (in.f && ::fstat(fileno(in.f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(in.f);
    in.f = nullptr;
    errno = EISDIR;
  }
  if (!in.f) {
    error = in.name + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void in_close(in_file &in) {
  if (in.f && in.f != stdin) std::fclose(in.f);
  in.f = nullptr;
}

// The next block of the file into the buffer; false at its end or on a read error.
static bool refill(in_file &in) {
  in.pos = 0;
  in.len = std::fread(in.buf, 1, sizeof in.buf, in.f);
  if (in.len == 0 && std::ferror(in.f)) in.error = in.name + ": " + std::strerror(errno);
  return in.len > 0;
}

// The first line: a UTF-8 byte order mark is dropped, UTF-16 is refused by name.
static bool check_start(in_file &in, in_line &l) {
  if (l.raw.compare(0, 2, "\xFF\xFE") == 0 || l.raw.compare(0, 2, "\xFE\xFF") == 0) {
    in.error = in.name + " line 1: UTF-16 text; convert the file to UTF-8";
    return false;
  }
  if (l.raw.compare(0, 3, "\xEF\xBB\xBF") == 0) l.raw.erase(0, 3), l.text.erase(0, 3);
  return true;
}

bool in_next(in_file &in, in_line &l) {
  l.raw.clear();
  if (!in.f || !in.error.empty()) return false;
  bool any = false;
  for (;;) {
    if (in.pos == in.len && !refill(in)) break;
    any = true;
    const char *start = in.buf + in.pos;
    const void *nl = std::memchr(start, '\n', in.len - in.pos);
    std::size_t n = nl ? std::size_t(static_cast<const char *>(nl) - start) + 1 : in.len - in.pos;
    if (l.raw.size() + n > max_unit) {
      in.error = in.name + " line " + std::to_string(in.number + 1) + ": a line over " + std::to_string(max_unit >> 20) +
                 " MiB; not an address file";
      return false;
    }
    l.raw.append(start, n);
    in.pos += n;
    if (nl) break;
  }
  if (!in.error.empty() || !any) return false;
  l.number = ++in.number;
  std::size_t len = l.raw.size();
  if (len && l.raw[len - 1] == '\n') --len;
  if (len && l.raw[len - 1] == '\r') --len;
  l.text.assign(l.raw, 0, len);
  if (l.number == 1 && !check_start(in, l)) return false;
  if (std::memchr(l.text.data(), 0, l.text.size())) {
    in.error = in.name + " line " + std::to_string(l.number) + ": binary data (a NUL byte); not a text file";
    return false;
  }
  return true;
}
