// Fuzz target: any bytes as the data file. Loading must keep every whole record as it is
// and never crash; a save must give the same bytes back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static temp_dir dir;
  std::string bytes(reinterpret_cast<const char *>(data), size);
  write_file(dir.file("f.dbf"), bytes);
  hl::reset();
  hl::keys({'S', 27});
  run_program({dir.file("f.dbf")});
  std::string whole = bytes.substr(0, size / RECLEN * RECLEN);
  if (list_bytes() != whole || read_file(dir.file("f.dbf")) != whole) std::abort();
  return 0;
}
