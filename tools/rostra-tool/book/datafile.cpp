// The data file loaded whole into the list through the record store (qload), with the
// programs' lock or as a plain read; a failure returned as the line that tells it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "book/book.h"
#include "book/book_p.h"
#include "msg_texts.h"
#include "platform/files/dfile.h"
#include "store.h"
#include "store_journal.h"

// A load that failed, told with the data file's name.
static book_outcome failed(const std::string &why) { return {false, book_refusal::none, std::string(database) + ": " + why}; }

// A store message as words: without the blanks that pad it.
static std::string trimmed(const char *msg) {
  std::string s(msg, 31);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Appends the data file's records to the list, read in blocks of whole records;
// read(buf, n) gives the bytes read, n unless the file ended or failed. A file whose
// length is not whole records is refused: a save would drop the rest.
template <class Read>
static book_outcome load_records(Read read) {
  constexpr std::size_t block = std::size_t(RECLEN) * 8192;
  std::unique_ptr<char[]> buf(new (std::nothrow) char[block]);
  if (!buf) return failed(std::strerror(ENOMEM));
  long count = 0;
  std::size_t got;
  do {
    got = read(buf.get(), block);
    for (std::size_t at = 0; at + RECLEN <= got; at += RECLEN) {
      qload(buf.get() + at);
      ++count;
      if (q_result.what == qres::no_space) return failed(trimmed(msg_no_space));
    }
  } while (got == block);
  if (got % RECLEN != 0) return failed(partial_record(count, got % RECLEN));
  return {};
}

// Loads the data file into the empty list. take_lock: through the platform's data file
// stream, which takes the programs' lock (for an import); otherwise the plain read of the
// record stream (datastream.cpp), which leaves the lock to the programs. A missing file is
// an empty list unless must_exist.
static book_outcome load_plain(bool must_exist) {
  auto s = std::make_unique<data_stream>();
  long long size = 0;
  if (!ds_start(*s, size) && errno == ENOENT && !must_exist) return {};
  if (s->fd < 0) return failed(std::strerror(errno));
  std::string why;
  book_outcome o;
  while (const char *rec = ds_read(*s, why)) {
    qload(rec);
    if (q_result.what == qres::no_space) {
      o = failed(trimmed(msg_no_space));
      break;
    }
  }
  if (o.ok && !why.empty()) o = failed(why);
  ds_close(*s);
  return o;
}

static book_outcome load_file(bool take_lock, bool must_exist);

// The list is then what the file holds: the journal's mark (store_journal.h).
book_outcome book_load(bool take_lock, bool must_exist) {
  book_outcome o = load_file(take_lock, must_exist);
  if (o.ok) qjournal_mark();
  return o;
}

static book_outcome load_file(bool take_lock, bool must_exist) {
  HEAD = TAIL = CURR = nullptr;
  qorigins_for(database);
  buffer[256] = 0;
  if (take_lock) {
    pc::FILE *in = pc::fopen(database, "r");
    if (!in && errno == ENOENT && !must_exist) return {};
    if (!in) return failed(std::strerror(errno));
    book_outcome o = load_records([&](char *b, std::size_t n) { return pc::fread(b, 1, n, in); });
    if (o.ok && pc::ferror(in)) o = failed("read error");
    pc::fclose(in);
    return o;
  }
  return load_plain(must_exist);
}
