// Test support for rostra-tool: the tool and other programs run as child processes,
// records and files.
#include "tool_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

tool_result run_cmd(const std::vector<std::string> &argv_in, const std::string &dir, const run_opts &o) {
  std::string in = dir + "/.stdin", out = dir + "/.stdout", err = dir + "/.stderr";
  spit(in, o.input);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    int fi = open(in.c_str(), O_RDONLY), fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
        fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fi < 0 || fo < 0 || fe < 0) _exit(121);
    dup2(fi, 0), dup2(fo, 1), dup2(fe, 2);
    for (const auto &e : o.env) putenv(const_cast<char *>(e.c_str()));
    if (o.address_space_mb > 0) {
      rlimit lim{rlim_t(o.address_space_mb) << 20, rlim_t(o.address_space_mb) << 20};
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(123);
    }
    std::vector<char *> argv;
    for (const auto &a : argv_in) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  tool_result r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.max_rss_kb = ru.ru_maxrss;
  r.out = slurp(out);
  r.err = slurp(err);
  unlink(in.c_str()), unlink(out.c_str()), unlink(err.c_str());
  return r;
}

tool_result run_tool(const std::vector<std::string> &args, const std::string &dir, const std::string &input) {
  std::vector<std::string> argv{ROSTRA_TOOL_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  run_opts o;
  o.input = input;
  return run_cmd(argv, dir, o);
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
