// Two imports at once on a data file that does not exist yet: the second never replaces
// the first one's new file. Each run either adds its record or is refused with its message.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tool_run.h"

namespace {

// Starts rostra-tool import of in.csv in dir; its standard error goes to err.
pid_t start_import(const temp_dir &d, const std::string &in, const std::string &err) {
  pid_t pid = fork();
  if (pid == 0) {
    int fe = open(d.file(err).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int fo = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (chdir(d.path.c_str()) != 0 || fe < 0 || fo < 0) _exit(120);
    dup2(fo, 1), dup2(fe, 2);
    execl(ROSTRA_TOOL_BIN, ROSTRA_TOOL_BIN, "import", "--format", "csv", in.c_str(), static_cast<char *>(nullptr));
    _exit(122);
  }
  return pid;
}

int finish(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ToolImport, TwoImportsRacingOnANewFileLoseNothing) {
  temp_dir d;
  write_file(d.file("a.csv"), "Last name\r\nADAMS\r\n");
  write_file(d.file("b.csv"), "Last name\r\nBAKER\r\n");
  int refused = 0;
  for (int round = 0; round < 20; ++round) {
    unlink(d.file("rostra.dbf").c_str());
    pid_t a = start_import(d, "a.csv", "a.err"), b = start_import(d, "b.csv", "b.err");
    int codes[2] = {finish(a), finish(b)};
    const char *errs[2] = {"a.err", "b.err"};
    std::size_t done = 0;
    for (int i = 0; i < 2; ++i) {
      if (codes[i] == 0) {
        ++done;
        continue;
      }
      ++refused;
      std::string err = read_file(d.file(errs[i]));
      EXPECT_EQ(codes[i], 1) << err;
      EXPECT_TRUE(err.find("rostra.dbf was changed by another program meanwhile") != std::string::npos ||
                  err.find("rostra.dbf is in use by another program") != std::string::npos)
          << err;
    }
    EXPECT_EQ(read_file(d.file("rostra.dbf")).size(), done * RECLEN) << "round " << round << ": a record was lost";
  }
  std::printf("two imports on a new file, 20 rounds: %d refused\n", refused);
}

}  // namespace
