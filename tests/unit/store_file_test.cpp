// The data file through the program when the file system is unusual: no locks to be had,
// a file that cannot be read, the copies that wait for the user named by their kind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "platform/files/dfile.h"
#include "machine.h"

namespace {
// A file system that gives no lock (ENOLCK without a lock daemon, EOPNOTSUPP, no
// descriptor to spare) is no other program: the start says so once, and S saves.
int lock_errno;
int fail_locks(pc::io_op op) { return op == pc::io_op::lock ? lock_errno : 0; }

TEST(DataFile, AFileThatCannotBeLockedIsStillSaved) {
  temp_dir d;
  const std::string file = d.file("a.dbf");
  auto start = [&](int e, std::initializer_list<int> keys) {
    hl::reset();
    lock_errno = e;
    pc::io_fault = fail_locks;
    hl::keys(keys);
    run_program({file});
  };
  for (int e : {ENOLCK, EOPNOTSUPP, EMFILE}) {
    SCOPED_TRACE(e);
    write_file(file, record("ADAMS") + record("BAKER") + record("COOK"));
    start(e, {});
    EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_no_lock, 31));
    start(e, {'D', 'S'});
    EXPECT_EQ(read_file(file), record("BAKER") + record("COOK"));
    EXPECT_EQ(hl::text(3, 25, 31), std::string(31, ' '));
    // Another writer meanwhile is still caught before a save.
    start(e, {'D'});
    write_file(file, record("OTHER"));
    hl::keys({'n'});
    EXPECT_EQ(save_to_disk(), 0);
    EXPECT_EQ(read_file(file), record("OTHER"));
    EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_changed, 31));
    pc::io_fault = nullptr;
    free_list();
  }
}

// A file that is there but cannot be read is not called empty, and is never saved over.
int fail_opens(pc::io_op op) { return op == pc::io_op::open ? EACCES : 0; }

TEST(DataFile, AnUnreadableFileSaysSo) {
  temp_dir d;
  write_file(d.file("a.dbf"), record("ADAMS"));
  hl::reset();
  pc::io_fault = fail_opens;
  run_program({d.file("a.dbf")});
  pc::io_fault = nullptr;
  EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_read_fail, 31));
  EXPECT_EQ(save_to_disk(), 0);
  EXPECT_EQ(read_file(d.file("a.dbf")), record("ADAMS"));
  free_list();
}

// The start names the kind of copy that waits: a recovery copy of a save in place that
// did not end, in the fallback place, before a hang-up copy.
TEST(DataFile, TheStartNamesTheKindOfCopyWaiting) {
  temp_dir d;
  write_file(d.file("a.dbf"), record("ADAMS"));
  write_file(d.file("a.dbf.save"), record("BAKER"));
  setenv("XDG_STATE_HOME", d.file("state").c_str(), 1);
  hl::reset();
  run_program({d.file("a.dbf")});
  EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_unsaved, 31));
  write_fallback_recover(d, "a.dbf", record("ADAMS") + record("COOK"));
  hl::reset();
  run_program({d.file("a.dbf")});
  EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_recover, 31));
  unsetenv("XDG_STATE_HOME");
  free_list();
}
}  // namespace
