// Input files read as a stream of lines: one block buffer, one line at a time, so memory
// stays the same whatever the file's size. A line comes with its original bytes (for the
// rejects file; UTF-16 files as UTF-8) and its text without the line end. What the lines
// mean is the formats'.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "charset.h"
#include "input.h"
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

// More bytes of the file at the end of the buffer; 0 at its end or on a read error. UTF-16
// (a byte order mark, or text where every other byte is NUL) is made UTF-8 on the way.
static std::size_t read_raw(in_file &in, char *to, std::size_t n) {
  std::size_t got = std::fread(to, 1, n, in.f);
  if (got == 0 && std::ferror(in.f)) in.error = in.name + ": " + std::strerror(errno);
  return got;
}

// Which UTF-16, if any, a file's first bytes are: 1 little-endian, 2 big-endian, 0 neither;
// a byte order mark is taken off.
static int utf16_kind(std::string &head) {
  if (head.compare(0, 2, "\xFF\xFE") == 0) return head.erase(0, 2), 1;
  if (head.compare(0, 2, "\xFE\xFF") == 0) return head.erase(0, 2), 2;
  std::size_t pairs = head.size() / 2, nul_even = 0, nul_odd = 0;
  for (std::size_t i = 0; i + 1 < head.size(); i += 2) nul_even += head[i] == 0, nul_odd += head[i + 1] == 0;
  if (pairs < 2) return 0;
  if (nul_odd == pairs && nul_even == 0) return 1;
  if (nul_even == pairs && nul_odd == 0) return 2;
  return 0;
}

// The UTF-16 units held back into UTF-8 at to (room for n bytes); the unit or pair cut by
// the end of what was read stays held back, unless the file ends there (then it is U+FFFD).
static std::size_t from_utf16(in_file &in, char *to, std::size_t n, bool at_end) {
  std::string out;
  std::size_t i = 0;
  auto unit = [&](std::size_t k) {
    auto a = static_cast<unsigned char>(in.held[k]), b = static_cast<unsigned char>(in.held[k + 1]);
    return char32_t(in.utf16 == 1 ? a | b << 8 : a << 8 | b);
  };
  while (i + 2 <= in.held.size() && out.size() + 4 <= n) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00) {
      if (i + 4 > in.held.size() && !at_end) break;
      char32_t lo = i + 4 <= in.held.size() ? unit(i + 2) : 0;
      if (lo >= 0xDC00 && lo < 0xE000) put_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)), i += 4;
      else put_utf8(out, 0xFFFD), i += 2;
      continue;
    }
    put_utf8(out, u >= 0xDC00 && u < 0xE000 ? char32_t(0xFFFD) : u);
    i += 2;
  }
  in.held.erase(0, i);
  if (at_end && in.held.size() == 1 && out.size() + 3 <= n) put_utf8(out, 0xFFFD), in.held.clear();
  std::memcpy(to, out.data(), out.size());
  return out.size();
}

static std::size_t fill(in_file &in) {
  char *to = in.buf + in.len;
  std::size_t room = sizeof in.buf - in.len;
  if (in.utf16 < 0) {  // the file's first bytes: is it UTF-16?
    char head[512];
    std::size_t got = read_raw(in, head, sizeof head);
    in.held.assign(head, got);
    in.utf16 = utf16_kind(in.held);
    if (!in.utf16) {
      std::memcpy(to, in.held.data(), in.held.size());
      got = in.held.size();
      in.held.clear();
      return got;
    }
  }
  if (!in.utf16) return read_raw(in, to, room);
  for (;;) {
    char raw[16384];
    std::size_t got = read_raw(in, raw, sizeof raw < room / 2 ? sizeof raw : room / 2);
    in.held.append(raw, got);
    std::size_t made = from_utf16(in, to, room, got == 0);
    if (made || got == 0) return made;
  }
}

// At least n bytes from pos in the buffer unless the file ends first; how many there are.
static std::size_t avail(in_file &in, std::size_t n) {
  if (in.len - in.pos >= n) return in.len - in.pos;
  std::memmove(in.buf, in.buf + in.pos, in.len - in.pos);
  in.len -= in.pos, in.pos = 0;
  while (in.len < n && in.error.empty()) {
    std::size_t got = fill(in);
    if (!got) break;
    in.len += got;
  }
  return in.len - in.pos;
}

// The first CR or LF in [p, end), else end. Searched a window at a time, so that a file
// of CR line ends is not searched to the buffer's end for an LF at every line.
static const char *line_end(const char *p, const char *end) {
  for (; p < end; p += 256) {
    const std::size_t w = std::size_t(end - p) < 256 ? std::size_t(end - p) : 256;
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', w));
    const char *cr = static_cast<const char *>(std::memchr(p, '\r', lf ? std::size_t(lf - p) : w));
    if (cr) return cr;
    if (lf) return lf;
  }
  return end;
}

// A line ends at LF, CR LF, CR CR LF (text-mode writers of CR LF) or a lone CR (classic Mac).
bool in_next(in_file &in, in_line &l) {
  l.raw.clear();
  if (!in.f || !in.error.empty()) return false;
  bool any = false;
  for (;;) {
    if (!avail(in, 1)) break;
    any = true;
    const char *start = in.buf + in.pos, *end = in.buf + in.len;
    const char *e = line_end(start, end);
    std::size_t n = std::size_t(e - start) + (e < end ? 1 : 0);
    if (l.raw.size() + n > max_unit) {
      in.error = in.name + " line " + std::to_string(in.number + 1) + ": a line over " + std::to_string(max_unit >> 20) +
                 " MiB; not an address file";
      return false;
    }
    l.raw.append(start, n);
    in.pos += n;
    if (e == end) continue;
    if (*e == '\r') {
      if (avail(in, 1) && in.buf[in.pos] == '\n') l.raw += '\n', ++in.pos;
      else if (avail(in, 2) >= 2 && in.buf[in.pos] == '\r' && in.buf[in.pos + 1] == '\n') l.raw += "\r\n", in.pos += 2;
    }
    break;
  }
  if (!in.error.empty() || !any) return false;
  l.number = ++in.number;
  std::size_t len = l.raw.size();
  if (len && l.raw[len - 1] == '\n') --len;
  for (int k = 0; k < 2 && len && l.raw[len - 1] == '\r'; ++k) --len;
  l.text.assign(l.raw, 0, len);
  if (l.number == 1 && l.raw.compare(0, 3, "\xEF\xBB\xBF") == 0) l.raw.erase(0, 3), l.text.erase(0, 3);
  if (!in.nul_ok && std::memchr(l.text.data(), 0, l.text.size())) {
    in.error = in.name + " line " + std::to_string(l.number) + ": binary data (a NUL byte); not a text file";
    return false;
  }
  return true;
}
