// Data file streams: binary, buffered, with the critical-error rules of the disk. A write
// stream is a safe save: the records go to a new file beside the old one, and fclose puts
// it in the old one's place only when every byte reached the disk.
#pragma once
#include <cstddef>

namespace pc {

struct FILE;

// "r": read. "w": safe save of name. "p": safe save of a private copy (mode 0600) that is
// not the data file. Null on failure, with errno set (ENOENT: no file).
FILE *fopen(const char *name, const char *mode);
std::size_t fread(void *buf, std::size_t size, std::size_t n, FILE *f);
std::size_t fwrite(const void *buf, std::size_t size, std::size_t n, FILE *f);
int ferror(FILE *f);
long long fsize(FILE *f);  // "r": the file's length when it was opened
// 0 when everything succeeded; -1 otherwise. For "w" the old file is then untouched, unless
// its directory could take no new file and it had to be written in place.
int fclose(FILE *f);

// The data file of a run. Reading it takes an advisory lock on it for the whole run, and
// each read or completed save remembers which file it was (device, inode, size, time).
int fin_use();                   // 1 when another program held the lock on the file read
int fchanged(const char *name);  // 1 when name is no longer the file last read or saved
void frelease();                 // drops the lock and what was remembered

// Test hook: called before each operation; a positive result is the errno it fails with,
// -1 on a write makes it write only half.
enum class io_op { open, read, write, fsync, close, rename };
extern int (*io_fault)(io_op op);

}  // namespace pc
