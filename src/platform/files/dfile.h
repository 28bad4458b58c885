// Data file streams: binary, buffered, with the critical-error rules of the disk. A write
// stream is a safe save: the records go to a new file beside the old one, and fclose puts
// it in the old one's place only when every byte reached the disk.
#pragma once
#include <cstddef>
#include <string>

namespace pc {

struct FILE;

// "r": read. "w": safe save of name. "p": a hang-up copy of the data file name (mode 0600):
// fclose puts it at the first free name of name.save, name.save.1, ..., beside name or, where
// that directory takes no file, in the fallback place; never over a file, never through a
// link. Null on failure, with errno set (ENOENT: no file; EWOULDBLOCK: another program holds
// the file that a save would replace).
FILE *fopen(const char *name, const char *mode);
std::size_t fread(void *buf, std::size_t size, std::size_t n, FILE *f);
std::size_t fwrite(const void *buf, std::size_t size, std::size_t n, FILE *f);
int ferror(FILE *f);
long long fsize(FILE *f);  // "r": the file's length when it was opened
// 0 when everything succeeded; -1 with errno otherwise. For "w" the old file is then
// untouched (EEXIST: the file did not exist and another program made it meanwhile), unless
// its directory took no new file and it was written in place after a recovery copy.
int fclose(FILE *f);

// The data file of a run. Reading it takes an advisory lock on it for the whole run (and
// then clears away what interrupted saves of it left), and each read or completed save
// remembers which file it was (device, inode, size, modification and change time).
int fin_use();                   // 1 when another program held the lock on the file read
// 1 when the file read could not be locked at all (a file system without locks, no
// descriptor to spare): the run goes on without the lock, fchanged still guarding saves.
int fno_lock();
int fchanged(const char *name);  // 1 when another file, or other content, stands at name now
int fheld(const char *name);     // 1 when another program holds the lock on the file at name
// A copy of name waits for the user: 0 none, 1 a hang-up copy (.save), 2 a recovery copy
// of a save in place that did not end (.recover).
int fkept(const char *name);
void frelease();                 // drops the lock and what was remembered
// A save's turn: from before its check for changes (fchanged) to its new file in place.
// Where the run holds no lock on the file read (fno_lock, or a file system that gave none
// to the new file of a save), fsave_begin takes a lock file beside it that other programs'
// saves wait for (dfile_savelock.cpp), waiting a bounded time for theirs; elsewhere, and
// where the directory takes no file, it has nothing to take. 0, or -1 with errno
// EWOULDBLOCK when another program's save kept the file past the wait. fsave_end gives it
// back and forgets faccept's file.
int fsave_begin(const char *name);
void fsave_end();
// The file now at name is the one the user agreed to save over: fchanged is 0 for it until
// fsave_end. (A question is asked without the lock file; after it, only a file changed
// again since is asked about.)
void faccept(const char *name);

// Temporary files of the data file's kind for other files that are written whole and then
// renamed into place (the companion tool's rejects file): a new file beside name, hidden,
// mode 0600, locked while open; its descriptor, or -1 with errno. fclear removes name's
// leftovers of them: only the user's own regular files that no running writer holds.
int ftemp(const char *name, std::string &temp);
void fclear(const char *name);
// For a handler of a terminating signal (async-signal-safe): removes the new file of the
// save being written and its lock file, if any; the data file stays as it was.
void fdrop_temp();

// How the service meets a disk error that may pass (an interrupted call, a busy file, a
// shortage of descriptors): after each such failure of a call, wait(e) waits and says
// whether to try it again, at most tries times. Every other error is final at once.
struct retry_policy {
  int tries;
  bool (*wait)(int e);
};
// The programs' policy, the one they start with (platform/machine/dos_retry.cpp, linked
// into them, gives it): the error goes to the critical-error handler (harderr), which
// shows it and waits, and its answer retries; an Esc typed meanwhile gives up. At most 15
// tries. A program that gives none starts with no retries.
extern const retry_policy dos_retries;
void fretry(const retry_policy &policy);        // the policy from now on
void fretry_start(const retry_policy &policy);  // that, and the one dfile_reset gives back

// Test hook: called before each operation; a positive result is the errno it fails with,
// -1 on a write makes it write only half. sync_dir: the directory's fsync after a file was
// put in place; lock_open: the open of a file to take its lock before a save replaces it.
// (Every system call can also be failed by name through the table of dfile_sys.h.)
enum class io_op { open, read, write, fsync, close, rename, allocate, truncate, remove, lock, sync_dir, lock_open, count };
extern int (*io_fault)(io_op op);
// The service as at start, between tests: no fault hook, every system call its own, the
// programs' retry policy, /tmp the system's temporary folder, and frelease's lock and
// memory dropped.
void dfile_reset();
// Where a hang-up copy that no place took is reported, with the data file's full path and
// the last error: the system log; tests may catch it instead.
extern void (*copy_lost)(const char *name, int e);
// The system's temporary folder, which every start looks in for private directories of
// copies: /tmp; tests may point it elsewhere.
extern const char *system_tmp;

}  // namespace pc
