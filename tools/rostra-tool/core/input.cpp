// Input files read as a stream of lines: one buffer, one line at a time, so memory stays the
// same whatever the file's size (a line, and what a reader keeps, must fit in it). A line
// comes with its original bytes (for the rejects file; UTF-16 files as UTF-8) and its text
// without the line end, both in place in the buffer. What the lines mean is the formats'.
#include <fcntl.h>
#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/core.h"
#include "platform/files/dfile_sys.h"
#include "platform/files/dplace.h"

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
  // Whatever the name is, as fopen would open it (a link followed, a pipe read as a stream),
  // but a directory.
  int fd = pc::dfio::sys::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && pc::dfio::sys::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) errno = EISDIR;
  else if (fd >= 0) in.f = pc::dfio::stream_of(fd, "rb");
  if (!in.f) {
    error = in.name + ": " + std::strerror(errno);
    if (fd >= 0) pc::dfio::close_fd(fd);
    return false;
  }
  in.fd = fd;
  return true;
}

void in_open_bytes(in_file &in, std::string_view bytes, const std::string &name) {
  in = in_file();
  in.name = name;
  in.in_memory = true;
  in.bytes = bytes;
}

void in_close(in_file &in) {
  if (in.f && in.f != stdin) std::fclose(in.f);
  in.f = nullptr, in.fd = -1;
}

// More bytes of the file at the end of the buffer; 0 at its end or on a read error. UTF-16
// (a byte order mark, or text where every other byte is NUL) is made UTF-8 on the way.
static std::size_t read_raw(in_file &in, char *to, std::size_t n) {
  if (n > in.left) n = std::size_t(in.left);
  if (in.in_memory) {
    const std::size_t got = std::min(n, in.bytes.size());
    if (got) std::memcpy(to, in.bytes.data(), got);
    in.bytes.remove_prefix(got), in.left -= got;
    return got;
  }
  std::size_t got = n ? std::fread(to, 1, n, in.f) : 0;
  in.left -= got;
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
  char *to = &in.buf[in.len];
  std::size_t room = in.buf.size() - in.len;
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
// What is before pos, and before keep, is let go first; the buffer grows when what must
// stay leaves less than half a block of room.
static std::size_t avail(in_file &in, std::size_t n) {
  if (in.len - in.pos >= n) return in.len - in.pos;
  constexpr std::size_t block = 65536;
  std::size_t drop = in.pos;
  if (in.keep != in_no_keep) drop = std::size_t(std::min<std::uint64_t>(drop, in.keep > in.base ? in.keep - in.base : 0));
  if (drop) {
    std::memmove(&in.buf[0], &in.buf[drop], in.len - drop);
    in.base += drop, in.pos -= drop, in.len -= drop;
  }
  while (in.len - in.pos < n && in.error.empty()) {
    if (in.buf.size() - in.len < block / 2) in.buf.resize(std::max(block, in.buf.size() * 2));
    std::size_t got = fill(in);
    if (!got) break;
    in.len += got;
  }
  return in.len - in.pos;
}

std::string_view in_view(const in_file &in, std::uint64_t at, std::size_t n) {
  return std::string_view(in.buf.data() + (at - in.base), n);
}

// The first CR or LF in [p, end), else end; nul is set when a NUL comes before it. Sixteen
// bytes at a time where the machine has the instructions: most lines are a few dozen bytes,
// too short for a library search to pay for its call.
static const char *first_line_break(const char *p, const char *end, bool &nul) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const unsigned ends = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    const unsigned nuls = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
    if (ends) {
      const unsigned at = unsigned(__builtin_ctz(ends));
      nul = nul || (nuls & ((1u << at) - 1));
      return p + at;
    }
    nul = nul || nuls;
  }
#endif
  for (; p < end; ++p) {
    if (*p == '\r' || *p == '\n') return p;
    nul = nul || !*p;
  }
  return end;
}

// A line ends at LF, CR LF, CR CR LF (text-mode writers of CR LF) or a lone CR (classic Mac):
// the bytes the line end at e takes, of those before end.
static std::size_t ending(const char *e, const char *end) {
  if (*e == '\r' && end - e >= 2 && e[1] == '\n') return 2;
  if (*e == '\r' && end - e >= 3 && e[1] == '\r' && e[2] == '\n') return 3;
  return 1;
}

long in_count_lines(const char *p, const char *end) {
  long n = 0;
  bool nul = false;
  for (; p < end; ++n) {
    const char *e = first_line_break(p, end, nul);
    p = e == end ? end : e + ending(e, end);
  }
  return n;
}

// The length of the line at pos with its line break, once the whole line is in the buffer
// (so that it is read in place), or as far as it was read when it runs over max_unit or
// the file ends inside it; l.nul set when it holds a NUL.
static std::size_t line_at(in_file &in, in_line &l) {
  std::size_t n = 0;  // of the line from pos: searched so far, then its length
  for (;;) {
    const char *from = in.buf.data() + in.pos;
    n = std::size_t(first_line_break(from + n, in.buf.data() + in.len, l.nul) - from);
    if (n < in.len - in.pos) break;
    if (n > max_unit || avail(in, n + 1) <= n) return n;  // too long, or the file ends inside it
  }
  if (in.buf[in.pos + n] == '\r') avail(in, n + 3);  // what follows a CR decides
  return n + ending(in.buf.data() + in.pos + n, in.buf.data() + in.len);
}

// The n bytes at pos taken as the next line: raw with its line break, text without it (nor
// a CR before it), a byte-order mark before the first line left out.
static void take_line(in_file &in, in_line &l, std::size_t n) {
  const char *p = in.buf.data() + in.pos;
  l.at = in.base + in.pos;
  in.pos += n;
  l.number = ++in.number;
  std::size_t len = n;
  if (len && p[len - 1] == '\n') --len;
  for (int k = 0; k < 2 && len && p[len - 1] == '\r'; ++k) --len;
  l.raw = std::string_view(p, n), l.text = std::string_view(p, len);
  if (l.number == 1 && l.raw.substr(0, 3) == "\xEF\xBB\xBF") l.raw.remove_prefix(3), l.text.remove_prefix(3), l.at += 3;
}

bool in_next(in_file &in, in_line &l) {
  l.raw = l.text = std::string_view();
  l.nul = false;
  if ((!in.f && !in.in_memory) || !in.error.empty() || !avail(in, 1)) return false;
  const std::size_t n = line_at(in, l);
  if (n > max_unit) {
    in.error = in.name + " line " + std::to_string(in.number + 1) + ": a line over " + std::to_string(max_unit >> 20) +
               " MiB; not an address file";
    return false;
  }
  if (!in.error.empty()) return false;
  take_line(in, l, n);
  if (!in.nul_ok && l.nul) {
    in.error = in.name + " line " + std::to_string(l.number) + ": binary data (a NUL byte); not a text file";
    return false;
  }
  return true;
}
