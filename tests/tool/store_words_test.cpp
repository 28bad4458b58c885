// The record store's outcomes in the tool's words: each way a load or a save of the data
// file can end short, reached in-process, and the line the tool gives for it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "import/import_p.h"
#include "platform/files/dfile.h"
#include "store.h"
#include "tool_run.h"

namespace {
// Fails writes alone; 0 lets the other operations go on to the real call. The errno is the one
// whose strerror text the last case expects.
int full_disk(pc::io_op op) { return op == pc::io_op::write ? ENOSPC : 0; }

TEST(ToolStoreWords, EachOutcomeOfALoadOrSave) {
  temp_dir d;
  const std::string file = d.file("a.dbf");
  ASSERT_LT(file.size(), sizeof database);
  int other = -1;
  struct {
    const char *what;
    std::function<void()> after_load;
    bool load_fails;
    std::string words;
    qres want;
  } cases[] = {
      {"no memory for the second record", [] {}, true, ": Sorry, no more RAM available.", qres::no_space},
      {"replaced by a file another program holds", [&] {
         // Unlinking first makes write_file create a new file under the old name, instead of
         // rewriting the one that was loaded.
         unlink(file.c_str());
         write_file(file, record("OTHER"));
         other = open(file.c_str(), O_RDONLY);
         // flock belongs to the open file, not the process, so this lock conflicts with the save's
         // own open even in the same process.
         flock(other, LOCK_EX | LOCK_NB);
       }, false, " is in use by another program; nothing was imported", qres::in_use},
      {"changed meanwhile", [&] {
         // One second past the epoch: the contents stay as loaded and only the times differ.
         timeval old[2] = {{1, 0}, {1, 0}};
         utimes(file.c_str(), old);
       }, false, " was changed by another program meanwhile; nothing was imported, run the import again",
       qres::changed},
      {"the disk is full", [] { pc::io_fault = full_disk; }, false,
       " could not be written (" + std::string(std::strerror(ENOSPC)) + "); it is as it was", qres::disk_error},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file, record("ADAMS") + record("BAKER"));
    // Fits with its closing NUL, by the strict ASSERT_LT above.
    std::strcpy(database, file.c_str());
    // A limit of 1 makes the load itself fail, so after_load and the save are skipped; -1 lifts
    // it.
    qalloc_limit = c.load_fails ? 1 : -1;
    testing::internal::CaptureStderr();
    bool ok = import_load_book(true);
    qalloc_limit = -1;
    if (ok) {
      c.after_load();
      ok = import_save_book();
      pc::io_fault = nullptr;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_EQ(q_result.what, c.want);
    EXPECT_EQ(err, "rostra-tool: " + file + c.words + "\n");
    // Closing drops the lock, and -1 keeps later cases from closing the descriptor again.
    if (other >= 0) close(other), other = -1;
    while (HEAD) qremove(HEAD);
    load_fail_sw = 0;
    pc::frelease();
  }
}
}  // namespace
