// What the data file tests share: records, saving and loading as the program does, the
// test hook's fault plan, a fresh directory for each test (with the fallback place of
// copies and the system's temporary folder in it), and a child process run as the user
// nobody.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/dfile.h"
#include "platform/machine/dos.h"
#include "platform/headless/headless.h"
#include "testkit.h"

namespace dft {

namespace fs = std::filesystem;

constexpr int rec = RECLEN;

inline std::set<std::string> names_in(const std::string &dir) {
  std::set<std::string> out;
  for (auto &e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// n records; byte i of the whole run is (i * step + salt) mod 256, so every byte value comes up.
inline std::string records(int n, int salt = 0, int step = 1) {
  std::string s(std::size_t(n) * rec, '\0');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = char((i * std::size_t(step) + std::size_t(salt)) & 0xFF);
  return s;
}

// Saves data the way the program does, one 120-byte item per record. -2: fopen failed.
inline int save(const std::string &path, const std::string &data) {
  pc::FILE *f = pc::fopen(path.c_str(), "w");
  if (!f) return -2;
  for (std::size_t at = 0; at < data.size(); at += rec) pc::fwrite(data.data() + at, rec, 1, f);
  return pc::fclose(f);
}

// Loads the way the program does: whole records until the first short read.
inline std::string load(const std::string &path, int *error = nullptr) {
  pc::FILE *f = pc::fopen(path.c_str(), "r");
  if (!f) return "<none>";
  std::string out;
  char buf[rec];
  while (pc::fread(buf, rec, 1, f) == 1) out.append(buf, rec);
  if (error) *error = pc::ferror(f);
  pc::fclose(f);
  return out;
}

// The test hook's plan: calls from..from+times-1 of one kind fail with err (-1: a short
// write); times -1 means for ever. Counts the calls of every kind.
struct fault_plan {
  pc::io_op op = pc::io_op::open;
  int from = 0, times = 0, err = 0;
  int calls[int(pc::io_op::count)] = {};
};
inline fault_plan plan;

inline int planned_fault(pc::io_op op) {
  int k = ++plan.calls[int(op)];
  if (op != plan.op || k < plan.from || (plan.times >= 0 && k >= plan.from + plan.times)) return 0;
  return plan.err;
}

inline int handler_calls;
inline int handler_answer;
inline int counting_handler(int, int ax, int, int) {
  EXPECT_EQ(ax & 0x8000, 0) << "a data file error is a disk error";
  ++handler_calls;
  return handler_answer;
}

class DFile : public ::testing::Test {
 protected:
  void SetUp() override {
    hl::reset();
    plan = fault_plan{};
    handler_calls = 0;
    handler_answer = 1;
    pc::harderr(counting_handler);
    dir = tmp.path;
    file = dir + "/data.dbf";
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);  // the fallback place of copies
    system_tmp = systmp.path;
    chmod(system_tmp.c_str(), 01777);
    pc::system_tmp = system_tmp.c_str();
  }
  void TearDown() override {
    pc::io_fault = nullptr;
    pc::system_tmp = "/tmp";
    unsetenv("XDG_STATE_HOME");
  }
  void fault(pc::io_op op, int err, int from = 1, int times = 1) {
    plan.op = op;
    plan.err = err;
    plan.from = from;
    plan.times = times;
    std::fill(std::begin(plan.calls), std::end(plan.calls), 0);
    pc::io_fault = planned_fault;
  }
  temp_dir tmp{"dfile_test"};  // removed after TearDown
  temp_dir systmp{"dfile_systmp"};
  std::string dir, file, system_tmp;
};

// Runs body in a child as the user nobody; its exit code is the result.
inline int as_nobody(const std::function<int()> &body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

}  // namespace dft
