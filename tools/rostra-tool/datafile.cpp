// The data file through the record store: loading it whole with qload and writing it with
// save_to_disk (an import adds its records with qmerge, the programs' key order and rule).
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "datafile.h"
#include "hooks.h"
#include "msg_texts.h"
#include "platform/files/dfile.h"
#include "platform/files/dplace.h"
#include "store.h"
#include "store_journal.h"

// A store message as words: without the blanks that pad it.
static std::string trimmed(const char *msg) {
  std::string s(msg, 31);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Appends the data file's records to the list, read in blocks of whole records;
// read(buf, n) gives the bytes read, n unless the file ended or failed. A file whose
// length is not whole records is refused: a save would drop the rest.
template <class Read>
static bool load_records(Read read) {
  constexpr std::size_t block = std::size_t(RECLEN) * 8192;
  std::unique_ptr<char[]> buf(new (std::nothrow) char[block]);
  if (!buf) return tool_error(std::string(database) + ": " + std::strerror(ENOMEM)), false;
  long count = 0;
  std::size_t got;
  do {
    got = read(buf.get(), block);
    for (std::size_t at = 0; at + RECLEN <= got; at += RECLEN) {
      qload(buf.get() + at);
      ++count;
      if (q_result.what == qres::no_space) {
        tool_error(std::string(database) + ": " + trimmed(msg_no_space));
        return false;
      }
    }
  } while (got == block);
  if (got % RECLEN != 0) {
    tool_error(std::string(database) + ": ends in a partial record (" + std::to_string(got % RECLEN) +
               " bytes after record " + std::to_string(count) + "); not a data file of whole 120-byte records");
    return false;
  }
  return true;
}

// Up to n bytes of fd into b, fewer only at the end of the file or after a read error
// (failed set).
static std::size_t read_full(int fd, char *b, std::size_t n, bool &failed) {
  std::size_t got = 0;
  while (got < n) {
    long k = pc::dfio::read_some(fd, b + got, n - got);
    if (k <= 0) {
      failed = failed || k < 0;
      break;
    }
    got += std::size_t(k);
  }
  return got;
}

// Loads the data file into the empty list. take_lock: through the platform's data file
// stream, which takes the programs' lock (for an import); otherwise a plain read that
// leaves the lock to the programs. A missing file is an empty list unless must_exist.
static bool load_file(bool take_lock, bool must_exist);

// The list is then what the file holds: the journal's mark (store_journal.h).
bool data_load(bool take_lock, bool must_exist) {
  bool ok = load_file(take_lock, must_exist);
  if (ok) qjournal_mark();
  return ok;
}

static bool load_file(bool take_lock, bool must_exist) {
  HEAD = TAIL = CURR = nullptr;
  qorigins_for(database);
  buffer[256] = 0;
  if (take_lock) {
    pc::FILE *in = pc::fopen(database, "r");
    if (!in && errno == ENOENT && !must_exist) return true;
    if (!in) return tool_error(std::string(database) + ": " + std::strerror(errno)), false;
    bool ok = load_records([&](char *b, std::size_t n) { return pc::fread(b, 1, n, in); });
    if (ok && pc::ferror(in)) ok = false, tool_error(std::string(database) + ": read error");
    pc::fclose(in);
    return ok;
  }
  struct stat st;
  int fd = pc::dfio::open_regular(AT_FDCWD, database, true, st);
  if (fd < 0 && errno == ENOENT && !must_exist) return true;
  if (fd < 0) return tool_error(std::string(database) + ": " + std::strerror(errno)), false;
  bool failed = false;
  bool ok = load_records([&](char *b, std::size_t n) { return read_full(fd, b, n, failed); });
  if (ok && failed) ok = false, tool_error(std::string(database) + ": read error");
  pc::dfio::close_fd(fd);
  return ok;
}

std::string save_refused() {
  switch (q_result.what) {
    case qres::in_use: return "is in use by another program";
    case qres::changed: return "was changed by another program meanwhile";
    default:
      return std::string("could not be written") +
             (q_result.err ? std::string(" (") + std::strerror(q_result.err) + ")" : "");
  }
}

// Why the import's save refused or failed, and what became of the file.
static void save_failed() {
  const char *after = q_result.what == qres::in_use    ? "; nothing was imported"
                      : q_result.what == qres::changed ? "; nothing was imported, run the import again"
                                                       : "; it is as it was";
  tool_error(std::string(database) + " " + save_refused() + after);
}

// The data file of an import, locked for the run: false (with the message given) when it
// cannot be read or another program has it open.
bool data_open_for_import() {
  if (!data_load(true, false)) return false;
  if (pc::fno_lock())
    std::fprintf(stderr, "rostra-tool: note: %s cannot be locked on this file system; importing without the lock "
                 "(a change by another program meanwhile is still caught)\n", database);
  if (!pc::fin_use()) return true;
  tool_error(std::string(database) + " is in use by another program (rostra or rostram has it open); "
             "nothing was imported");
  return false;
}

// Saves the list with the programs' safe save; false with the message given.
bool data_save() {
  change_sw = 1;
  if (!save_to_disk()) return save_failed(), false;
  change_sw = 0;
  return true;
}
