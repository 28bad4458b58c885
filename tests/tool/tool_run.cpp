// Test support for rostra-tool: the tool run as a child process, records and files.
#include "tool_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

tool_result run_tool(const std::vector<std::string> &args, const std::string &dir, const std::string &input) {
  std::string in = dir + "/.stdin", out = dir + "/.stdout", err = dir + "/.stderr";
  spit(in, input);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    int fi = open(in.c_str(), O_RDONLY), fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
        fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fi < 0 || fo < 0 || fe < 0) _exit(121);
    dup2(fi, 0), dup2(fo, 1), dup2(fe, 2);
    std::vector<char *> argv{const_cast<char *>(ROSTRA_TOOL_BIN)};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(ROSTRA_TOOL_BIN, argv.data());
    _exit(122);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  tool_result r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = slurp(out);
  r.err = slurp(err);
  unlink(in.c_str()), unlink(out.c_str()), unlink(err.c_str());
  return r;
}

static std::string pad(const std::string &s, std::size_t width) {
  std::string r = s.substr(0, width);
  r.resize(width, ' ');
  return r;
}

std::string rec(const std::string &lname, const std::string &fname, const std::string &phone,
                const std::string &categ, const std::string &addr1, const std::string &addr2,
                const std::string &addr3, const std::string &udate) {
  return pad(lname, 10) + pad(fname, 15) + pad(categ, 3) + pad(phone, 14) + pad(addr1, 25) + pad(addr2, 25) +
         pad(addr3, 20) + pad(udate, 8);
}

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void spit(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

scratch::scratch() {
  char tmpl[] = "/tmp/rostra-tool-test.XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  path = tmpl;
}

scratch::~scratch() {
  std::string cmd = "rm -rf '" + path + "'";
  (void)!std::system(cmd.c_str());
}
