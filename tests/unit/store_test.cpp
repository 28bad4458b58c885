// The record store: key order, the sorted insert, and the data file through the program.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/dfile.h"
#include "platform/machine/keys.h"
#include "machine.h"

namespace {
addrrec *make(const std::string &lname, const std::string &fname = "") {
  addrrec *p = qalloc();
  std::memcpy(p->lname, record(lname, fname).data(), RECLEN);
  return p;
}

int sign(int v) { return (v > 0) - (v < 0); }

TEST(Store, KeyComparisonFoldsLettersOnly) {
  const struct { const char *a, *b; int s; } cases[] = {
      {"SMITH     JOHN", "SMITHSON  ANN", -1}, {"smith     john", "SMITH     JOHN", 0},
      {"", "", 0}, {"", "A", -1}, {"1", "a", -1}, {"\x80", "z", 1}, {"[", "z", 1}};
  for (auto c : cases) {
    std::string a = record(c.a), b = record(c.b);
    EXPECT_EQ(sign(qkeycomp(a.data(), b.data())), c.s) << c.a << " / " << c.b;
  }
  std::string blanks(25, ' '), named = record("", "Ann");
  EXPECT_EQ(qkeycomp(blanks.data(), record("").data()), 0);
  EXPECT_NE(qkeycomp(blanks.data(), named.data()), 0);
}

TEST(Store, InsertKeepsOrderAndLinks) {
  hl::reset();
  for (const char *name : {"MILLER", "ADAMS", "ZED", "JONES", "BAKER"}) {
    addrrec *p = make(name);
    CURR = p;
    qinsert(p);
    EXPECT_EQ(CURR, p);
  }
  EXPECT_EQ(list_names(), (std::vector<std::string>{"ADAMS", "BAKER", "JONES", "MILLER", "ZED"}));
  EXPECT_EQ(HEAD->prev, nullptr);
  EXPECT_EQ(TAIL->next, nullptr);
  for (addrrec *p = HEAD; p->next; p = p->next) EXPECT_EQ(p->next->prev, p);
}

TEST(Store, DuplicateKeyAsksAndKeepsOrReplaces) {
  for (bool yes : {false, true}) {
    for (const char *dup : {"adams", "jones", "zed"}) {  // head, middle, tail
      hl::reset();
      pc::console_open();
      w = 1;
      free_list();
      for (const char *name : {"ADAMS", "JONES", "ZED"}) qinsert(make(name));
      addrrec *existing = HEAD;
      while (qkeycomp(existing->lname, record(dup).data()) != 0) existing = existing->next;
      addrrec *p = make(dup);
      CURR = p;
      hl::key(yes ? 'y' : 'N');
      qinsert(p);
      EXPECT_EQ(CURR, existing);
      EXPECT_EQ(t, yes ? 1 : 0);
      EXPECT_EQ(list_names().size(), 3u);
      EXPECT_EQ(std::string(existing->lname, std::strlen(dup)) == dup, yes) << dup;
      EXPECT_EQ(hl::keys_left(), 0);
      free_list();
    }
  }
}

TEST(Store, RemoveKeepsTheEnds) {
  hl::reset();
  for (const char *name : {"A", "B", "C"}) qinsert(make(name));
  qremove(HEAD);
  EXPECT_EQ(list_names(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(HEAD->prev, nullptr);
  qremove(TAIL);
  EXPECT_EQ(TAIL, HEAD);
  EXPECT_EQ(TAIL->next, nullptr);
  qremove(HEAD);
  EXPECT_EQ(HEAD, nullptr);
  EXPECT_EQ(TAIL, nullptr);
}

// A deleted record's slot holds the next record added, and the slots of a list that was let
// go hold the next load: the heap does not grow while records come and go.
TEST(Store, SlotsOfDeletedRecordsAreUsedAgain) {
  temp_dir d;
  write_file(d.file("a.dbf"), record("ADAMS") + record("BAKER") + record("JONES") + record("SMITH"));
  hl::reset();
  run_program({d.file("a.dbf")});
  std::set<addrrec *> loaded;
  for (addrrec *p = HEAD; p; p = p->next) loaded.insert(p);
  addrrec *baker = HEAD->next;
  h750_down();
  e500_delete();
  hl::type("CARTER");
  hl::key(pc::key::F3);  // store and close
  c300_add();
  EXPECT_EQ(list_names(), (std::vector<std::string>{"ADAMS", "CARTER", "JONES", "SMITH"}));
  EXPECT_EQ(HEAD->next, baker);
  hl::reset();
  run_program({d.file("a.dbf")});
  std::set<addrrec *> again;
  for (addrrec *p = HEAD; p; p = p->next) again.insert(p);
  EXPECT_EQ(again, loaded);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STORE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(STORE_ASAN)
// The slots carry no allocator of their own around them: AddressSanitizer still sees a
// released record and a write past the end of one.
TEST(StoreDeathTest, ReleasedAndOverrunRecordsAreCaught) {
  addrrec *p = qalloc();
  EXPECT_DEATH(reinterpret_cast<volatile char *>(p)[sizeof(addrrec)] = 'x', "use-after-poison");
  qfree(p);
  EXPECT_DEATH(static_cast<void>(*reinterpret_cast<volatile char *>(p->lname)), "use-after-poison");
}
#endif

// Memory runs out during a load: the records that found room are kept, and the file is
// never saved over; memory for exactly every record is no failure.
TEST(DataFile, LoadKeepsWhatFitsWhenMemoryRunsOut) {
  temp_dir d;
  const std::string file = record("ADAMS") + record("BAKER") + record("JONES");
  write_file(d.file("a.dbf"), file);
  for (long room : {3L, 1L, 0L}) {
    hl::reset();
    free_list();
    pc::console_open();
    w = 1;
    load_fail_sw = 0;
    std::strcpy(database, d.file("a.dbf").c_str());
    qalloc_limit = room;
    dbase_load();
    EXPECT_EQ(list_bytes(), file.substr(0, static_cast<std::size_t>(room) * RECLEN)) << room;
    EXPECT_EQ(load_fail_sw, room < 3 ? 1 : 0) << room;
    qalloc_limit = -1;
    free_list();
    pc::frelease();
  }
}

TEST(DataFile, LoadsWholeRecordsInFileOrderAndSavesThemBack) {
  temp_dir d;
  std::string odd(RECLEN, '\0');
  for (int i = 0; i < RECLEN; ++i) odd[i] = static_cast<char>(i * 37);  // NUL, CR, LF, 1Ah among them
  odd.replace(0, 10, "ZULU\r\n\x1a\x07\x08 ");
  std::string file = record("ZED") + odd + record("adams") + record("ZED") + std::string(10, 'x');
  write_file(d.file("a.dbf"), file);
  hl::reset();
  hl::keys({'D', 'S'});
  run_program({d.file("a.dbf")});
  // D took the first record; the rest comes back unchanged, unsorted, duplicates kept.
  EXPECT_EQ(read_file(d.file("a.dbf")), file.substr(RECLEN, 3 * RECLEN));
  EXPECT_EQ(hl::text(3, 25, 31), std::string(31, ' '));
  EXPECT_EQ(hl::text(39, 25, static_cast<int>(d.file("a.dbf").size())), d.file("a.dbf"));
  // The odd bytes show as cells: no control moved anything.
  EXPECT_EQ(hl::text(2, 7, 9), std::string("ZULU\r\n\x1a\x07\x08", 9));
  EXPECT_EQ(hl::bells(), 0);
}

TEST(DataFile, AnyContentLoads) {
  temp_dir d;
  for (std::size_t len : {0u, 1u, 119u, 120u, 121u, 250u, 1200u}) {
    std::string bytes(len, '\0');
    for (std::size_t i = 0; i < len; ++i) bytes[i] = static_cast<char>(std::rand());
    write_file(d.file("r.dbf"), bytes);
    hl::reset();
    run_program({d.file("r.dbf")});
    EXPECT_EQ(list_bytes(), bytes.substr(0, len / RECLEN * RECLEN)) << len;
    free_list();
  }
}

TEST(DataFile, MissingFileGivesAnEmptyListAndTheFirstSaveCreatesIt) {
  temp_dir d;
  hl::reset();
  hl::key('S');
  auto r = run_program({d.file("new.dbf")});
  EXPECT_TRUE(r.out_of_keys);
  EXPECT_EQ(read_file(d.file("new.dbf")), "");
  struct stat st;
  EXPECT_EQ(stat(d.file("new.dbf").c_str(), &st), 0);
}

TEST(DataFile, UnreadableFileIsNeverSavedOver) {
  temp_dir d;
  // A directory stands where the data file should be: it exists but cannot be read.
  mkdir(d.file("dir.dbf").c_str(), 0755);
  hl::reset();
  hl::keys({'S'});
  run_program({d.file("dir.dbf")});
  EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_check_disk, 31));
  EXPECT_EQ(change_sw, 0);
  struct stat st;
  ASSERT_EQ(stat(d.file("dir.dbf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

int fail_writes(pc::io_op op) { return op == pc::io_op::write ? ENOSPC : 0; }

// A failed S leaves the changes marked; Y at the exit question then fails again and the
// program stays; N leaves without writing.
TEST(DataFile, FailedSaveKeepsTheChangesAndTheOldFile) {
  temp_dir d;
  std::string file = record("ADAMS") + record("BAKER");
  write_file(d.file("a.dbf"), file);
  hl::reset();
  hl::keys({'D', 'S', 27, 'Y'});
  pc::io_fault = fail_writes;
  auto r = run_program({d.file("a.dbf")});
  EXPECT_TRUE(r.out_of_keys);  // still running after Y
  EXPECT_EQ(change_sw, 1);
  EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_check_disk, 31));
  EXPECT_EQ(read_file(d.file("a.dbf")), file);
  free_list();

  hl::reset();
  hl::keys({'D', 'S', 27, 'Y', 27, 'n'});
  pc::io_fault = fail_writes;
  r = run_program({d.file("a.dbf")});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(d.file("a.dbf")), file);
}
}  // namespace

namespace {
// A second program on the same file runs read-only; a file changed behind the program's
// back is not saved over.
TEST(DataFile, ASecondProgramOnTheFileCannotSave) {
  temp_dir d;
  write_file(d.file("a.dbf"), record("ADAMS") + record("BAKER"));
  int other = open(d.file("a.dbf").c_str(), O_RDONLY);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  hl::reset();
  run_program({d.file("a.dbf")});
  EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_in_use, 31));
  hl::keys({'D', 'S', 27, 'y'});
  auto r = run_program({d.file("a.dbf")});
  EXPECT_TRUE(r.out_of_keys);  // the exit save failed: still running
  EXPECT_EQ(change_sw, 1);
  EXPECT_EQ(read_file(d.file("a.dbf")), record("ADAMS") + record("BAKER"));
  close(other);
}

TEST(DataFile, TheLockOutlivesASave) {
  temp_dir d;
  write_file(d.file("a.dbf"), record("ADAMS") + record("BAKER"));
  hl::reset();
  hl::keys({'D', 'S'});
  run_program({d.file("a.dbf")});
  EXPECT_EQ(read_file(d.file("a.dbf")), record("BAKER"));
  int other = open(d.file("a.dbf").c_str(), O_RDONLY);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);  // the saved file is still held
  close(other);
}

// Sleeps until the file system's clock has moved past t, so a change now gets a new time.
void after_a_tick(timespec t) {
  for (;;) {
    timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > t.tv_sec || (now.tv_sec == t.tv_sec && now.tv_nsec > t.tv_nsec)) return;
    timespec nap = {0, 1000000};
    nanosleep(&nap, nullptr);
  }
}

// What another program did to the file since the load. A change is saved over only after
// "File changed. Save anyway (Y/N)" and Y; a file that is gone is simply written again.
TEST(DataFile, AFileChangedByAnotherProgramIsSavedOverOnlyOnYes) {
  temp_dir d;
  const std::string file = d.file("a.dbf"), old = record("ADAMS") + record("BAKER");
  const std::string theirs = record("OTHER") + record("PROGRAM");
  auto set_mtime = [&](timespec mtime) {
    timespec times[2] = {{0, UTIME_OMIT}, mtime};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };
  struct {
    const char *what;
    bool existed;
    std::function<void()> meddle;
    std::string left;  // what the other program left
  } cases[] = {
      {"touched", true, [&] { set_mtime({1, 0}); }, old},
      {"same bytes, a new file", true, [&] {
         write_file(file + ".new", old);
         ASSERT_EQ(rename((file + ".new").c_str(), file.c_str()), 0);
       }, old},
      {"rewritten in place, size and time put back", true, [&] {
         struct stat st;
         ASSERT_EQ(stat(file.c_str(), &st), 0);
         after_a_tick(st.st_ctim);
         write_file(file, theirs);
         set_mtime(st.st_mtim);
       }, theirs},
      {"made while the program had none", false, [&] { write_file(file, theirs); }, theirs},
  };
  for (auto &c : cases) {
    for (int answer : {'n', 'y'}) {
      SCOPED_TRACE(std::string(c.what) + ", answer " + char(answer));
      unlink(file.c_str());
      if (c.existed) write_file(file, old);
      hl::reset();
      hl::keys({'D'});
      run_program({file});
      c.meddle();
      hl::keys({answer});
      int saved = save_to_disk();
      EXPECT_EQ(hl::keys_left(), 0) << "asked";
      if (answer == 'n') {
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(read_file(file), c.left);
        EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_changed, 31));
      } else {
        EXPECT_EQ(saved, 1);
        EXPECT_EQ(read_file(file), list_bytes());
        EXPECT_EQ(save_to_disk(), 1);  // the saved file is the one compared now: no question
      }
      free_list();
    }
  }

  // The question in its box; a file removed meanwhile is written without one.
  write_file(file, old);
  hl::reset();
  hl::keys({'D'});
  run_program({file});
  set_mtime({1, 0});
  EXPECT_THROW(save_to_disk(), hl::no_more_keys);
  EXPECT_EQ(hl::text(25, 16, 31), std::string(msg_save_anyway, 31));
  free_list();
  hl::reset();
  hl::keys({'D'});
  run_program({file});
  unlink(file.c_str());
  EXPECT_EQ(save_to_disk(), 1);
  EXPECT_EQ(read_file(file), record("BAKER"));
}

// A new file that another program held open after making it: no question, never saved over.
TEST(DataFile, AChangedFileThatAnotherProgramHoldsIsNotSavedOver) {
  temp_dir d;
  const std::string file = d.file("a.dbf");
  hl::reset();
  run_program({file});
  write_file(file, record("OTHER"));
  int other = open(file.c_str(), O_RDONLY);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(save_to_disk(), 0);
  EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_in_use, 31));
  EXPECT_EQ(read_file(file), record("OTHER"));
  close(other);
}

// Another program makes the missing file while the save writes its own: the new file is
// never put over it (by renameat2 without replacing, or by a link where that is missing).
std::string other_file;
int other_errno;  // what the first rename then answers: EINVAL, as where renameat2 is missing
int make_other_at_rename(pc::io_op op) {
  if (op != pc::io_op::rename || other_file.empty()) return 0;
  write_file(other_file, record("OTHER"));
  other_file.clear();
  return other_errno;
}

TEST(DataFile, ANewFileMadeMeanwhileIsNotReplaced) {
  temp_dir d;
  const std::string file = d.file("a.dbf");
  for (int first_rename : {0, EINVAL}) {
    for (int answer : {'n', 'y'}) {
      unlink(file.c_str());
      hl::reset();
      run_program({file});
      hl::keys({answer});
      other_file = file;
      other_errno = first_rename;
      pc::io_fault = make_other_at_rename;
      int saved = save_to_disk();
      pc::io_fault = nullptr;
      EXPECT_EQ(hl::keys_left(), 0) << "asked";
      EXPECT_EQ(saved, answer == 'y');
      EXPECT_EQ(read_file(file), answer == 'y' ? std::string() : record("OTHER"));
      EXPECT_EQ(std::system(("test $(ls -A " + d.path + " | wc -l) -eq 1").c_str()), 0) << "a file left beside";
      free_list();
    }
  }
}
}  // namespace

namespace {
// A hang-up with unsaved changes leaves them beside the data file, which stays as it was;
// the next start says so. A second hang-up never replaces the first one's copy.
TEST(DataFile, HangUpKeepsUnsavedChangesBesideTheFile) {
  temp_dir d;
  const std::string file = record("ADAMS") + record("BAKER");
  write_file(d.file("a.dbf"), file);
  for (const char *copy : {"a.dbf.save", "a.dbf.save.1"}) {
    hl::reset();
    hl::keys({'D'});
    run_program({d.file("a.dbf")});
    save_on_hangup();
    EXPECT_EQ(read_file(d.file("a.dbf")), file);
    EXPECT_EQ(read_file(d.file(copy)), record("BAKER"));
    struct stat st;
    ASSERT_EQ(stat(d.file(copy).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    free_list();
  }
  hl::reset();
  run_program({d.file("a.dbf")});
  EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_unsaved, 31));
  EXPECT_EQ(read_file(d.file("a.dbf.save")), record("BAKER"));  // left for the user
  free_list();

  // Without changes nothing is written; with no copy left, no notice.
  for (const char *copy : {"a.dbf.save", "a.dbf.save.1"}) unlink(d.file(copy).c_str());
  hl::reset();
  run_program({d.file("a.dbf")});
  save_on_hangup();
  EXPECT_NE(access(d.file("a.dbf.save").c_str(), F_OK), 0);
  EXPECT_EQ(hl::text(3, 25, 31), std::string(31, ' '));
}
}  // namespace
