// Inside the data file service, shared by its files: the system-call layer (the retry rule
// of disk errors, temporary files, new names that replace nothing), the data file's lock,
// the save in place and the copies that wait for the user. The programs see dfile.h, and
// whoever puts other whole files in place dplace.h, only; every system call goes through
// the table of dfile_sys.h. The private part is given only to the service's own files
// (they define DFIO_INSIDE first): elsewhere this header is dplace.h and nothing more.
#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/files/dfile.h"
#include "platform/files/dfile_sys.h"
#include "platform/files/dplace.h"

#ifdef DFIO_INSIDE
namespace pc::dfio {

// After a failure with e: whether to try again, by the retry policy (dfile.h), which
// waits meanwhile. tries counts the retries of one call.
bool try_again(int e, int &tries);

// Runs one system call under the retry rule. call(fault) returns -1 with errno set on
// failure; fault is the test hook's answer (-1 asks a write to fall short).
template <class Call>
long attempt(io_op kind, Call call) {
  for (int tries = 0;;) {
    int fault = io_fault ? io_fault(kind) : 0;
    long r;
    if (fault > 0) {
      errno = fault;
      r = -1;
    } else {
      r = call(fault);
    }
    if (r >= 0) return r;
    int e = errno;
    if (!try_again(e, tries)) {
      errno = e;
      return -1;
    }
  }
}

// One system call that is never retried; the test hook may still fail it.
template <class Call>
long once(io_op kind, Call call) {
  int fault = io_fault ? io_fault(kind) : 0;
  if (fault > 0) {
    errno = fault;
    return -1;
  }
  return call();
}

// The file a name stands for, with symbolic links at its end followed.
bool resolve_links(const std::string &name, std::string &out);

// A new file ".STEM.RANDOM~rostra-tmp" in dir (mode 0600; RANDOM twelve letters and digits),
// locked while this program writes it, so
// that a start clearing away leftovers leaves it alone. Sets temp; -1 with errno.
// hold: locked, so that a tidying run leaves it alone while it is open; a caller that
// closes it at once has no use for the lock.
int make_temp(const std::string &dir, const std::string &stem, std::string &temp, bool hold = true);
// Gives the file from the name to: only while to is free, never through a link there.
// -1 with errno: EEXIST when taken, EOPNOTSUPP when the file system has no way to do it.
int place_new(const std::string &from, const std::string &to);
// The entry is a regular file of this user's, not a link or someone else's file (st its
// status).
bool own_file(int dirfd, const std::string &entry, struct stat &st);

// The data file of a run (dfile_lock.cpp).
void remember(const struct stat &st);  // the file as this program last read or wrote it
void remember_missing();               // read, and there was none
void lost_lock();                      // another program held the lock on the file read
void no_lock();                        // the file read could not be locked at all
// Takes fd's lock without waiting: 0, or the errno (EWOULDBLOCK: another program has it).
int take_lock(int fd);
void hold_lock(int fd);                // fd's file is locked from now on, not the one before
// A save needs a lock of its own (dfile_savelock.cpp): the run read the file but holds no
// lock on it, since its file system gives none.
bool save_needs_lock();
void accept_none();                    // the save under way ended: faccept's file forgotten
void drop_save_lock();                 // for a signal handler: the save's lock file removed
// Takes the lock on the file at path for a save that replaces it, so that no program that
// keeps the lock has it open meanwhile: the descriptor holding it; -1 when none is needed
// (no file, or this program's already); -2 when another program holds it.
int lock_for_save(const std::string &path);

// The places of copies (dfile_places.cpp), each with a slash at its end, "" when there is
// none that is the user's own directory. The fallback place (made when create):
std::string fallback_dir(bool create);
std::string home_dir();
std::vector<std::string> temp_bases();  // where private directories go, in turn: $TMPDIR, /tmp
// The private directory for copies under base: one made earlier, else a new one (made set).
std::string private_dir(const std::string &base, bool &made);
// A copy went to the private directory under base: base is noted for a start with another
// TMPDIR.
void note_temp_base(const std::string &base);
// Every place besides the data file's own directory where a copy of it may be, in the order
// copies go there; the private directories of every temporary folder noted too.
std::vector<std::string> copy_places();

// Copies (dfile_copies.cpp). A hang-up copy goes beside name, else to the fallback place;
// a recovery copy straight to the fallback place. Sets placed to where it went.
int write_copy(const char *name, bool recovery, const std::vector<unsigned char> &bytes, std::string &placed);
// Works out name's full path now, while its directory is there (a hang-up may come later).
void note_name(const char *name);
// Removes what interrupted saves of name (the file target, open as fd) left: only while
// holding its lock. A recovery copy equal to the data file goes too: its save ended.
void tidy(const char *name, const std::string &target, int fd);
// A recovery copy that this run left for the user (its save failed with the file torn);
// the next save of the run that succeeds makes it old news and removes it.
void left_copy(const std::string &path);
void saved();  // a save succeeded: the copies this run left go

// Overwrites the open data file fd with bytes (dfile_inplace.cpp). -1 with errno.
int save_in_place(int fd, const char *name, const std::vector<unsigned char> &bytes);

}  // namespace pc::dfio
#endif  // DFIO_INSIDE
