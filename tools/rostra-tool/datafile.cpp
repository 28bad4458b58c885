// The data file through the record store: loading it whole with qload, adding records with
// qinsert (the programs' key order and duplicate rule) and writing it with save_to_disk.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dfile.h"
#include "tool.h"

// Appends the data file's records to the list; read(buf) gives the bytes read, up to 120.
// A file whose length is not whole records is refused: a save would drop the rest.
template <class Read>
static bool load_records(Read read) {
  long count = 0;
  std::size_t got;
  while ((got = read(buffer)) == RECLEN) {
    qload(buffer);
    qclrbuf(buffer);
    ++count;
    if (load_fail_sw) {
      tool_error(std::string(database) + ": " + last_message());
      return false;
    }
  }
  if (got != 0) {
    tool_error(std::string(database) + ": ends in a partial record (" + std::to_string(got) + " bytes after record " +
               std::to_string(count) + "); not a data file of whole 120-byte records");
    return false;
  }
  return true;
}

// Loads the data file into the empty list. take_lock: through the platform's data file
// stream, which takes the programs' lock (for an import); otherwise a plain read that
// leaves the lock to the programs. A missing file is an empty list unless must_exist.
bool data_load(bool take_lock, bool must_exist) {
  HEAD = TAIL = CURR = nullptr;
  buffer[256] = 0;
  if (take_lock) {
    pc::FILE *in = pc::fopen(database, "r");
    if (!in && errno == ENOENT && !must_exist) return true;
    if (!in) return tool_error(std::string(database) + ": " + std::strerror(errno)), false;
    bool ok = load_records([&](char *b) { return pc::fread(b, 1, RECLEN, in); });
    if (ok && pc::ferror(in)) ok = false, tool_error(std::string(database) + ": read error");
    pc::fclose(in);
    return ok;
  }
  std::FILE *in = std::fopen(database, "rb");
  struct stat st;
  if (in && (::fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode))) {
    std::fclose(in);
    in = nullptr;
    errno = EISDIR;
  }
  if (!in && errno == ENOENT && !must_exist) return true;
  if (!in) return tool_error(std::string(database) + ": " + std::strerror(errno)), false;
  bool ok = load_records([&](char *b) { return std::fread(b, 1, RECLEN, in); });
  if (ok && std::ferror(in)) ok = false, tool_error(std::string(database) + ": read error");
  std::fclose(in);
  return ok;
}

static std::string name_of(const char *rec) {
  return join_nonempty({get_field(rec, F_LNAME), get_field(rec, F_FNAME)}, ", ");
}

// Why save_to_disk refused or failed, in words for the command line.
static void save_failed() {
  const char *m = last_message_id();
  std::string why;
  if (m == msg_in_use)
    why = "is in use by another program; nothing was imported";
  else if (m == msg_changed)
    why = "was changed by another program meanwhile; nothing was imported, run the import again";
  else
    why = std::string("could not be written") +
          (last_message_errno() ? std::string(" (") + std::strerror(last_message_errno()) + ")" : "") +
          "; it is as it was";
  tool_error(std::string(database) + " " + why);
}

// Adds the records in order by the programs' rules and saves the list with the safe save;
// a record whose key exists is kept, or replaces the old one with --replace.
int data_import(const std::vector<entry> &in, bool dry_run) {
  if (pc::fin_use()) {
    tool_error(std::string(database) + " is in use by another program (rostra or rostram has it open); "
               "nothing was imported");
    return EXIT_DATA;
  }
  int added = 0, replaced = 0, kept = 0;
  std::string report;  // shown once the import is done, or as what a dry run would do
  for (const auto &e : in) {
    addrrec *p = qalloc();
    if (!p) return tool_error(last_message() + " Nothing was imported."), EXIT_DATA;
    std::memcpy(p->lname, e.rec, RECLEN);
    CURR = p;
    qinsert(p);  // CURR moves to the old record when the key exists; t is the answer
    if (CURR == p) {
      ++added;
    } else if (t == 1) {
      ++replaced;
      report += "replaced: " + name_of(e.rec) + " (" + e.where + ")\n";
    } else {
      ++kept;
      report += "kept: " + name_of(e.rec) + " (" + e.where + "): the name is in the file already; --replace replaces it\n";
    }
  }
  report += std::string(dry_run ? "dry run: " : "") + std::to_string(added) + " added, " + std::to_string(replaced) +
            " replaced, " + std::to_string(kept) + " kept\n";
  if (dry_run) report += std::string("dry run: ") + database + " was not changed\n";
  if (dry_run || added + replaced == 0) return std::fputs(report.c_str(), stdout), 0;
  change_sw = 1;
  if (!save_to_disk()) return save_failed(), EXIT_DATA;
  change_sw = 0;
  std::fputs(report.c_str(), stdout);
  return 0;
}
