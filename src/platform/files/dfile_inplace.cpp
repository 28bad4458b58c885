// The save in place, for a data file whose directory takes no new file (the user may write
// the file but not the directory). Overwriting cannot be one atomic step, so: the new list
// as a recovery copy first, in one of the user's places that a start looks in, written and
// on the disk (where no place takes it, the save is refused before the file is touched);
// then room for the whole new length (a full disk fails here, before anything old is
// overwritten); then the overwrite, the new length and the disk. The copy goes only once
// the data file is complete. A kill at any moment leaves the old file whole, the new one whole, or a
// whole recovery copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#define DFIO_INSIDE  // one of the service's own files: dfile_int.h gives its private part
#include "platform/files/dfile_int.h"

namespace pc::dfio {

namespace {

constexpr std::size_t piece = std::size_t(1) << 16;

// Blocks for size bytes without changing the file's length, so what a kill leaves is still
// the old file. False with errno: ENOSPC, or EOPNOTSUPP where the file system cannot.
bool preallocate(int fd, off_t size) {
  if (size == 0) return true;
  return attempt(io_op::allocate, [&](int) { return long(sys::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size)); }) == 0;
}

bool write_pieces(int fd, const unsigned char *p, std::size_t n, off_t at) {
  for (std::size_t done = 0; done < n; done += piece)
    if (!write_at(fd, p + done, std::min(piece, n - done), at + off_t(done))) return false;
  return true;
}

bool cut_to(int fd, off_t size) {
  return attempt(io_op::truncate, [&](int) { return long(sys::ftruncate(fd, size)); }) == 0;
}

void remove_copy(const std::string &copy) {
  if (attempt(io_op::remove, [&](int) { return long(sys::unlink(copy.c_str())); }) == 0) sync_dir(copy);
}

// Back to the old length after a failure before anything old was overwritten. Best effort:
// should it fail too, the old records are still whole and only blocks past them remain.
void restore_size(int fd, off_t old_size) {
  (void)once(io_op::truncate, [&] { return long(sys::ftruncate(fd, old_size)); });
}

}  // namespace

int save_in_place(int fd, const char *name, const std::vector<unsigned char> &bytes) {
  struct stat st;
  if (sys::fstat(fd, &st) != 0) return -1;
  const off_t old_size = st.st_size, size = off_t(bytes.size());
  std::string copy;
  if (write_copy(name, true, bytes, copy) != 0) return -1;  // refused: nothing touched yet
  off_t tail = size;  // [tail, size) goes past the old end before anything old is overwritten
  if (!preallocate(fd, size)) {
    int e = errno;
    if (e != EOPNOTSUPP && e != ENOSYS) {
      restore_size(fd, old_size);  // gives back blocks a partial allocation took
      remove_copy(copy);
      errno = e;
      return -1;
    }
    tail = std::min(old_size, size);  // no preallocation here: the growth itself comes first
  }
  if (tail < size && !write_pieces(fd, bytes.data() + tail, std::size_t(size - tail), tail)) {
    int e = errno;
    restore_size(fd, old_size);
    remove_copy(copy);
    errno = e;
    return -1;
  }
  // From here a failure leaves the data file torn: the recovery copy stays, the whole list.
  if (!write_pieces(fd, bytes.data(), std::size_t(tail), 0) || !cut_to(fd, size) || !sync_fd(fd)) {
    int e = errno;
    left_copy(copy);
    errno = e;
    return -1;
  }
  remove_copy(copy);
  return 0;
}

}  // namespace pc::dfio
