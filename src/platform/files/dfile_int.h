// Inside the data file service, shared by its files: the system-call layer (the retry rule
// of disk errors, whole writes, temporary files, new names that replace nothing), whole
// files put in place, the save in place and the copies that wait for the user. The program
// sees dfile.h only; every system call goes through the table of dfile_sys.h.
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

namespace pc::dfio {

// After a failure with e: shows it to the critical-error handler (which waits) and says
// whether to try again. Bounded; an Esc typed meanwhile gives up.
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

// Closes a descriptor that was written, never retried: on Linux it is gone whatever close
// reports. The test hook may fail it (it still goes). 0, or -1 with errno.
int close_fd(int fd);

std::string dir_prefix(const std::string &path);  // "a/b/c" -> "a/b/", "c" -> ""
std::string base_name(const std::string &path);   // "a/b/c" -> "c"
// The file a name stands for, with symbolic links at its end followed.
bool resolve_links(const std::string &name, std::string &out);

// Writes all n bytes at offset at (at the file position when at < 0). False with errno.
bool write_at(int fd, const unsigned char *p, std::size_t n, long long at);
bool sync_fd(int fd);                     // fsync under the retry rule
void sync_dir(const std::string &path);   // best effort: the directory of path

// A new file ".STEM.RANDOM~rostra-tmp" in dir (mode 0600; RANDOM twelve letters and digits),
// locked while this program writes it, so
// that a start clearing away leftovers leaves it alone. Sets temp; -1 with errno.
// hold: locked, so that a tidying run leaves it alone while it is open; a caller that
// closes it at once has no use for the lock.
int make_temp(const std::string &dir, const std::string &stem, std::string &temp, bool hold = true);
// A new directory in dir named as make_temp names a file (mode 0700), open and locked while
// this program fills it: its descriptor, or -1 with errno. Sets temp.
int make_temp_dir(const std::string &dir, const std::string &stem, std::string &temp);
bool is_temp_of(const std::string &entry, const std::string &stem);  // make_temp's pattern
// The stem of a name in make_temp's pattern (a stem cut to fit comes back cut); false for
// any other name.
bool temp_stem_of(const std::string &entry, std::string &stem);
// Gives the file from the name to: only while to is free, never through a link there.
// -1 with errno: EEXIST when taken, EOPNOTSUPP when the file system has no way to do it.
int place_new(const std::string &from, const std::string &to);

// The temporary file fd (made 0600, private while it is written) given the owner and mode
// of old, the file it is to replace, or those the umask gives a new file (old null). A
// change of owner that is not allowed keeps at least the group. 0, or -1 with errno.
int give_mode(int fd, const struct stat *old);

// A whole file put in place (dfile_place.cpp): a temporary file with the save's mark
// beside its name, everything written, on the disk, then renamed, then its directory synced.
// In pieces for a batch of files that become durable together and are then renamed:
// A new temporary file in dir with all n bytes of p written, still open: its descriptor, or
// -1 with errno (and nothing left behind).
int write_temp(const std::string &dir, const std::string &stem, const void *p, std::size_t n, std::string &temp,
               bool hold = true);
// A new file name in the directory dirfd with all n bytes of p written, still open: its
// descriptor, or -1 with errno (and nothing left behind). Made as make_temp makes a file.
int write_new_at(int dirfd, const std::string &name, const void *p, std::size_t n);
bool make_durable(int fd);  // fd on the disk and closed (closed whatever came); false with errno
// How a file goes to its name: over whatever file is there; only while the name is free; or
// that, and where the file system has no way to do it, a check just before a rename.
enum class put { replace, fresh, fresh_or_checked };
// Gives the file at temp the name to; -1 with errno (EEXIST: taken), temp then removed.
int put_in_place(const std::string &temp, const std::string &to, put how);
// All of it: dir + name holds p's n bytes, durable under its name. False with errno.
bool put_whole(const std::string &dir, const std::string &name, const void *p, std::size_t n, put how);
bool sync_fs(const std::string &dir);  // everything on dir's file system on the disk; false with errno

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

// Calls each(dirfd, entry) for the entries of dir (the current directory for "") until it
// says true.
template <class Each>
void each_entry(const std::string &dir, Each each) {
  DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  while (struct dirent *e = ::readdir(d))
    if (each(::dirfd(d), std::string(e->d_name))) break;
  ::closedir(d);
}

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
