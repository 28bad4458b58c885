// Whole files put in place, for the files written beside the data file's own (the companion
// tool's cards, sync state and rejects file): a temporary file with the save's mark beside
// the name, written whole, made durable, renamed into place, its directory synced; what
// killed writers left cleared away; a regular file read up to a limit; a directory listed.
// Every system call goes through the service's table (dfile_sys.h), and a disk error that
// may pass is met by the service's retry policy (dfile.h). The data file's own streams,
// saves, locks and copies are dfile.h's.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>

namespace pc::dfio {

std::string dir_prefix(const std::string &path);  // "a/b/c" -> "a/b/", "c" -> ""
std::string base_name(const std::string &path);   // "a/b/c" -> "c"

// A new temporary file ".STEM.RANDOM~rostra-tmp" in dir (dir ends in a slash, or is "" for
// the current directory), mode 0600, with all n bytes of p written, still open: its
// descriptor, or -1 with errno (and nothing left behind). hold: locked while open, so that
// clearing away leftovers leaves it alone; a caller that closes it at once needs no lock.
int write_temp(const std::string &dir, const std::string &stem, const void *p, std::size_t n, std::string &temp,
               bool hold = true);
// The temporary file fd given the owner and mode of old, the file it is to replace, or
// those the umask gives a new file (old null). A change of owner that is not allowed keeps
// at least the group. 0, or -1 with errno.
int give_mode(int fd, const struct stat *old);
// A new directory in dir named as write_temp names a file (mode 0700), open and locked while
// this program fills it: its descriptor, or -1 with errno. Sets temp.
int make_temp_dir(const std::string &dir, const std::string &stem, std::string &temp);
// A new file name in the directory dirfd with all n bytes of p written, still open: its
// descriptor, or -1 with errno (and nothing left behind). Made as write_temp makes a file.
int write_new_at(int dirfd, const std::string &name, const void *p, std::size_t n);
// Writes all n bytes at offset at (at the file position when at < 0). False with errno.
bool write_at(int fd, const unsigned char *p, std::size_t n, long long at);
bool sync_fd(int fd);       // fd's file on the disk; false with errno
bool make_durable(int fd);  // fd on the disk and closed (closed whatever came); false with errno
// Closes a descriptor, never retried: on Linux it is gone whatever close reports. The test
// hook may fail it (it still goes). 0, or -1 with errno.
int close_fd(int fd);

// How a file goes to its name: over whatever file is there; only while the name is free; or
// that, and where the file system has no way to do it, a check just before a rename.
enum class put { replace, fresh, fresh_or_checked };
// Gives the file at temp the name to; -1 with errno (EEXIST: taken), temp then removed.
int put_in_place(const std::string &temp, const std::string &to, put how);
void sync_dir(const std::string &path);  // best effort: the directory of path, on the disk
bool sync_fs(const std::string &dir);    // everything on dir's file system on the disk; false with errno
// All of it: dir + name holds p's n bytes, durable under its name. False with errno.
bool put_whole(const std::string &dir, const std::string &name, const void *p, std::size_t n, put how);

// The temporary files' mark: entry is one of stem's; the stem of an entry with the mark (a
// stem cut to fit comes back cut), false for any other name.
bool is_temp_of(const std::string &entry, const std::string &stem);
bool temp_stem_of(const std::string &entry, std::string &stem);
// Removes dir's temporary files of stem, or of every stem that which accepts, that no
// running writer holds: only the user's own regular files, never through a link.
void clear_temps(const std::string &dir, const std::string &stem);
void clear_temps_if(const std::string &dir, bool (*which)(const std::string &stem));
// unlink: 0, or -1 with errno. Async-signal-safe, for a handler that takes back a
// temporary file.
int remove_file(const char *path);
// dir made with the directories above it that are missing, as mkdir -p makes them, each
// new one private to the user (0700). False with errno.
bool make_dirs(const std::string &dir);
// A lock on the directory dir, held while the descriptor is open (close_fd gives it back):
// shared, waiting for an exclusive holder; or exclusive, never waiting. The descriptor, or
// -1 with errno (EWOULDBLOCK: another holds it).
int lock_dir(const std::string &dir, bool exclusive);

// Opens name (in the directory dirfd, or AT_FDCWD) for reading, only if it is a regular
// file, its status in st: the descriptor, or -1 with errno (EISDIR for anything but a
// regular file). follow: a link at the name's end is followed; otherwise a link, a device
// or a pipe is refused without waiting on it (ELOOP for a link).
int open_regular(int dirfd, const std::string &name, bool follow, struct stat &st);
long read_some(int fd, void *p, std::size_t n);  // read(2), again after a signal: bytes, 0 at the end, -1
bool rewind_fd(int fd);                          // back to the first byte; false with errno
// pread(2), again after a signal: up to n bytes from offset at; bytes, 0 at the end, -1.
long read_at(int fd, void *p, std::size_t n, long long at);
// A stdio stream over fd (mode as fdopen's), for a caller that reads or writes a file a
// piece at a time: its reads, writes, seeks and close go through the table too. Null with
// errno, fd then still open. fileno gives no descriptor for it: the caller keeps fd.
std::FILE *stream_of(int fd, const char *mode);
// A regular file's bytes into out, never through a link at its end, never a device or a
// pipe, at most limit of them; st its status.
enum class got { whole, too_large, not_regular, failed };  // failed: errno
got read_regular(int dirfd, const std::string &name, std::size_t limit, std::string &out, struct stat &st);

// Calls each(dirfd, entry) for the entries of dir ("" for the current directory) until it
// says true; the directory is closed however the walk ends. False with errno when dir
// cannot be opened.
// each_entry_at: the same for the directory name in the directory at (AT_FDCWD, or "." for
// at's own, as one opened and checked by the caller is).
using entry_fn = bool (*)(void *ctx, int dirfd, const std::string &entry);
bool list_entries(int at, const std::string &dir, entry_fn each, void *ctx);
template <class Each>
bool each_entry_at(int at, const std::string &dir, Each &&each) {
  using F = std::remove_reference_t<Each>;
  auto call = [](void *ctx, int dirfd, const std::string &entry) {
    return bool((*static_cast<F *>(ctx))(dirfd, entry));
  };
  return list_entries(at, dir, call, const_cast<std::remove_const_t<F> *>(&each));
}
template <class Each>
bool each_entry(const std::string &dir, Each &&each) {
  return each_entry_at(AT_FDCWD, dir, std::forward<Each>(each));
}

}  // namespace pc::dfio
