// The terminal benchmark's driver: a program in a pseudo-terminal, and /proc figures.
#include "child.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

const char *const DOWN = "\x1bOB", *const UP = "\x1bOA", *const PGDN = "\x1b[6~", *const PGUP = "\x1b[5~";

child::child(const std::vector<std::string> &args, const std::string &cwd, const std::string &home) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  started = now();
  pid = forkpty(&fd, nullptr, nullptr, &ws);
  if (pid < 0) { std::perror("forkpty"); std::exit(1); }
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("HOME", home.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LINES");
    unsetenv("COLUMNS");
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

child::~child() {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(fd);
}

bool child::pump(double ms) {
  pollfd p{fd, POLLIN, 0};
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(std::fmod(ms, 1000.0) * 1e6)};
  if (ppoll(&p, 1, ms < 0 ? nullptr : &ts, nullptr) <= 0) return false;
  bool got = false;
  char buf[65536];
  for (ssize_t r; (r = read(fd, buf, sizeof buf)) > 0;) {
    out.append(buf, static_cast<std::size_t>(r));
    got = true;
  }
  if (got) last = now();
  else if (p.revents & (POLLHUP | POLLERR)) gone = true, usleep(5000);  // the program ended
  return got;
}

void child::quiet(double q_ms, double timeout_s) {
  const double start = now(), end = start + timeout_s;
  for (;;) {
    const double left = (std::max(last, start) + q_ms / 1000) - now();
    if (left <= 0 || now() > end) return;
    pump(left * 1000);
  }
}

bool child::wait_for(const std::string &s, double timeout_s) {
  const double end = now() + timeout_s;
  while (out.find(s) == std::string::npos) {
    if (now() > end || gone) return false;
    pump(50);
  }
  return true;
}

void child::send(const std::string &s) {
  std::size_t off = 0;
  while (off < s.size()) {
    ssize_t r = write(fd, s.data() + off, s.size() - off);
    if (r > 0) off += static_cast<std::size_t>(r);
    else pump(1);
  }
}

void child::clear_of_clock() {
  if (!has_clock || now() - clock_at < 0.75) return;
  quiet(20);
  for (int i = 0; i < 3 && !pump(1500); ++i) {
  }
  quiet(15);
  clock_at = last;
}

std::pair<long, double> child::key(const std::string &k, double q_ms) {
  clear_of_clock();
  const std::size_t before = out.size();
  const double t = now();
  send(k);
  quiet(q_ms);
  const long n = static_cast<long>(out.size() - before);
  return {n, n ? last - t : 0};
}

long proc_field(pid_t pid, const char *name) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + std::strlen(name) + 1);
  return -1;
}

long cpu_ticks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::istringstream in(s.substr(s.rfind(')') + 2));
  std::string v;
  long ut = 0, st = 0;
  for (int i = 3; in >> v; ++i) {
    if (i == 14) ut = std::atol(v.c_str());
    if (i == 15) { st = std::atol(v.c_str()); break; }
  }
  return ut + st;
}

sched sched_of(pid_t pid) {
  sched sum;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task/";
  DIR *d = opendir(dir.c_str());
  for (dirent *e; d && (e = readdir(d));) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(dir + e->d_name + "/schedstat");
    double ns = 0, wait_ns = 0;
    long runs = 0;
    if (f >> ns >> wait_ns >> runs) sum.ns += ns, sum.runs += runs;
    std::ifstream status(dir + e->d_name + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sum.voluntary += std::atol(line.c_str() + 24);
  }
  if (d) closedir(d);
  return sum;
}

}  // namespace bench
