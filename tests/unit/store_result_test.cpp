// What the store's loads, saves and inserts come to, as the value it records beside the
// message it shows: one case of each outcome, reached as a user or the disk would reach it
// (the data file service's fault hook for the disk's errors).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/files/dfile.h"
#include "machine.h"

namespace {
// The hook is told only the kind of operation, so which kind fails, and with what errno, is kept
// here between fail() and the call under test.
pc::io_op fault_op;
int fault_errno;
// 0 lets an operation go ahead. Failing one kind alone lets a case reach its step: with read and
// EIO the open still succeeds, and the load fails at reading.
int fail_one_kind(pc::io_op op) { return op == fault_op ? fault_errno : 0; }
void fail(pc::io_op op, int e) {
  fault_op = op, fault_errno = e;
  pc::io_fault = fail_one_kind;
}

// The message line as shown. It is compared with the first 31 bytes of a message, so each message
// has to be at least that long.
std::string line() { return hl::text(3, 25, 31); }

// Loads: the data file as a case has prepared it, read at the program's start.
TEST(StoreResult, EachOutcomeOfALoad) {
  temp_dir d;
  const std::string file = d.file("a.dbf"), recs = record("ADAMS") + record("BAKER");
  // The descriptor that plays the other program, -1 when there is none. A flock belongs to the
  // open file, not to the process, so a second open in this same process conflicts just as another
  // program's would.
  int other = -1;
  struct {
    const char *what;
    std::function<void()> before;
    qres want;
    int err;
    const char *msg;
  } cases[] = {
      {"a file", [&] { write_file(file, recs); }, qres::ok, 0, msg_clear},
      {"no file", [] {}, qres::empty, 0, msg_empty_file},
      {"it cannot be opened", [&] { write_file(file, recs), fail(pc::io_op::open, EACCES); }, qres::read_fail,
       EACCES, msg_read_fail},
      {"a read fails", [&] { write_file(file, recs), fail(pc::io_op::read, EIO); }, qres::read_fail, EIO,
       msg_read_fail},
      {"no memory for the second record", [&] { write_file(file, recs), qalloc_limit = 1; }, qres::no_space, 0,
       msg_clear},
      {"another program holds it", [&] {
         write_file(file, recs);
         other = open(file.c_str(), O_RDONLY);
         flock(other, LOCK_EX | LOCK_NB);
       }, qres::in_use, 0, msg_in_use},
      {"a hang-up copy waits", [&] { write_file(file, recs), write_file(file + ".save", record("COOK")); }, qres::unsaved, 0,
       msg_unsaved},
      {"the recovery copy waits", [&] {
         write_file(file, recs);
         write_fallback_recover(d, "a.dbf", recs + record("COOK"));  // not the file's
       }, qres::recover, 0, msg_recover},
      {"no lock to be had", [&] { write_file(file, recs), fail(pc::io_op::lock, ENOLCK); }, qres::no_lock, 0,
       msg_no_lock},
  };
  // The fallback place is put under the temporary folder, so the wipe before each case empties it
  // too.
  setenv("XDG_STATE_HOME", d.file("state").c_str(), 1);
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A copy left by an earlier case would change the outcome of the next. The second pattern
    // takes names that begin with a dot, but not "." and "..".
    std::system(("rm -rf " + d.path + "/* " + d.path + "/.[!.]*").c_str());
    hl::reset();
    free_list();
    pc::console_open();
    w = 1;
    // dbase_load is called directly here, and a case that ran out of memory leaves this switch at
    // 1.
    load_fail_sw = 0;
    std::strcpy(database, file.c_str());
    c.before();
    // No case expects this pair, so even ok with error 0 shows that the load recorded its outcome.
    q_result = {qres::kept, -1};
    dbase_load();
    pc::io_fault = nullptr;
    qalloc_limit = -1;
    pc::frelease();
    EXPECT_EQ(q_result.what, c.want);
    EXPECT_EQ(q_result.err, c.err);
    EXPECT_EQ(line(), std::string(c.msg, 31));
    if (other >= 0) close(other), other = -1;
    free_list();
  }
  unsetenv("XDG_STATE_HOME");
}

// Saves: the program started on a good file, then the case, then S as save_to_disk.
TEST(StoreResult, EachOutcomeOfASave) {
  temp_dir d;
  const std::string file = d.file("a.dbf"), recs = record("ADAMS") + record("BAKER");
  int other = -1;
  // Sets the file's time to one second after the epoch, which differs from the time seen at the
  // load without any waiting. The bytes stay the same.
  auto touch = [&] {
    timeval old[2] = {{1, 0}, {1, 0}};
    utimes(file.c_str(), old);
  };
  struct {
    const char *what;
    // at_start runs before the program loads the file, before runs between that load and the save.
    std::function<void()> at_start, before;
    std::initializer_list<int> answers;
    qres want;
    int err;
    const char *msg;
  } cases[] = {
      {"saved", [] {}, [] {}, {}, qres::ok, 0, msg_clear},
      {"the load failed", [&] { fail(pc::io_op::open, EACCES); }, [] {}, {}, qres::disk_error, 0, msg_check_disk},
      {"another program held it at the start", [&] {
         other = open(file.c_str(), O_RDONLY);
         flock(other, LOCK_EX | LOCK_NB);
       }, [] {}, {}, qres::in_use, 0, msg_in_use},
      {"changed meanwhile, N", [] {}, touch, {'n'}, qres::changed, 0, msg_changed},
      {"changed meanwhile, Y", [] {}, touch, {'y'}, qres::ok, 0, msg_clear},
      {"changed and held by another program", [] {}, [&] {
         // Removing the name first makes write_file create a new file. The program's lock stays
         // with the old one, so the other descriptor can lock the new one.
         unlink(file.c_str());
         write_file(file, record("OTHER"));
         other = open(file.c_str(), O_RDONLY);
         flock(other, LOCK_EX | LOCK_NB);
       }, {}, qres::in_use, 0, msg_in_use},
      {"the disk is full", [] {}, [] { fail(pc::io_op::write, ENOSPC); }, {}, qres::disk_error, ENOSPC,
       msg_check_disk},
      {"the new file cannot be made", [] {}, [] { fail(pc::io_op::open, EACCES); }, {}, qres::disk_error, EACCES,
       msg_check_disk},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file, recs);
    hl::reset();
    c.at_start();
    run_program({file});
    // A fault from at_start ends with the load. The save after a failed load is therefore refused
    // with error 0, while a full disk during the save gives ENOSPC.
    pc::io_fault = nullptr;
    c.before();
    // Queued only now, because the command loop in run_program would have taken the answer as a
    // command.
    hl::keys(c.answers);
    q_result = {qres::kept, -1};
    int saved = save_to_disk();
    pc::io_fault = nullptr;
    // An answer left over would mean that no question was asked.
    EXPECT_EQ(hl::keys_left(), 0);
    EXPECT_EQ(saved, c.want == qres::ok);
    EXPECT_EQ(q_result.what, c.want);
    EXPECT_EQ(q_result.err, c.err);
    EXPECT_EQ(line(), std::string(c.msg, 31));
    if (other >= 0) close(other), other = -1;
    free_list();
  }
}

// Inserts: a new key, and an existing one answered Y and N; qload with and without memory.
TEST(StoreResult, EachOutcomeOfAnInsertAndAnAppend) {
  const struct {
    const char *name;
    int answer;
    qres want;
  } inserts[] = {{"BAKER", 0, qres::ok}, {"adams", 'y', qres::replaced}, {"ADAMS", 'n', qres::kept}};
  for (auto c : inserts) {
    SCOPED_TRACE(c.name);
    hl::reset();
    pc::console_open();
    w = 1;
    free_list();
    qload(record("ADAMS").data());
    EXPECT_EQ(q_result.what, qres::ok);
    if (c.answer) hl::key(c.answer);
    addrrec *p = qalloc();
    std::memcpy(p->lname, record(c.name).data(), RECLEN);
    // kept is one of the wanted outcomes here, so the starting value is changed instead.
    q_result = {qres::changed, -1};
    qinsert(p);
    EXPECT_EQ(q_result.what, c.want);
    EXPECT_EQ(q_result.err, 0);
    EXPECT_EQ(hl::keys_left(), 0);
    free_list();
  }
  hl::reset();
  pc::console_open();
  w = 1;
  // With no room at all the first record already fails, so the list must stay empty.
  qalloc_limit = 0;
  load_fail_sw = 0;
  qload(record("ADAMS").data());
  qalloc_limit = -1;
  EXPECT_EQ(q_result.what, qres::no_space);
  EXPECT_EQ(load_fail_sw, 1);
  EXPECT_EQ(line(), std::string(msg_no_space, 31));
  EXPECT_EQ(HEAD, nullptr);
  // The switch is shared by the whole test program, so it is put back for the tests that follow.
  load_fail_sw = 0;
}
}  // namespace
