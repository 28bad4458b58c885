// The driverless printer of the printing tests. ippeveprinter wants a D-Bus even when it
// advertises nothing; its own bus keeps it off the machine's.
#include "ipp_printer.h"
#include "servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

extern char **environ;

namespace e2e {

namespace {

// A port on 127.0.0.1 that nothing listens on just now.
int free_port() {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

bool answers(int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// A child that ends with the test, its output to log, env added to its environment; -1
// when fork fails. Everything the child needs is made before the fork.
pid_t spawn(const std::vector<std::string> &argv, const std::string &log, const std::string &env = "") {
  std::vector<char *> args, envp;
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  for (char **e = environ; *e; ++e) envp.push_back(*e);
  if (!env.empty()) envp.push_back(const_cast<char *>(env.c_str()));
  envp.push_back(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(1);
  int null = open("/dev/null", O_RDONLY), out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  dup2(null, 0), dup2(out, 1), dup2(out, 2);
  execvpe(args[0], args.data(), envp.data());
  _exit(127);
}

void end(pid_t &pid) { stop_server(pid, 5000); }

}  // namespace

bool ipp_printer::installed() {
  return access("/usr/sbin/ippeveprinter", X_OK) == 0 && access("/usr/bin/dbus-daemon", X_OK) == 0;
}

ipp_printer::~ipp_printer() { stop(); }

std::string ipp_printer::log() const { return read_file(dir_ + "/log"); }

bool ipp_printer::start(std::string &why) {
  for (const char *sub : {"spool", "docs"}) mkdir((dir_ + "/" + sub).c_str(), 0755);
  std::ofstream(dir_ + "/bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:path="
      << dir_ << "/bus</listen><auth>EXTERNAL</auth>\n"
         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  // Each document is kept whole under the time it came, its format beside it; the
  // document's name appears last, when both are complete.
  std::string keep = dir_ + "/keep";
  std::ofstream(keep) << "#!/bin/sh\nn=" << dir_ << "/docs/$(date +%s%N)\n"
                         "printf '%s' \"$CONTENT_TYPE\" > \"$n.format\" && cp \"$1\" \"$n.part\" && mv \"$n.part\" \"$n.doc\"\n";
  chmod(keep.c_str(), 0755);
  bus_ = spawn({"dbus-daemon", "--nofork", "--config-file=" + dir_ + "/bus.conf"}, dir_ + "/log");
  if (bus_ < 0) return why = "fork failed", false;
  struct stat st;
  for (int waited = 0; stat((dir_ + "/bus").c_str(), &st) != 0; waited += 20) {
    if (waited > 5000 || waitpid(bus_, nullptr, WNOHANG) == bus_) return why = "dbus-daemon did not start:\n" + log(), false;
    pause_ms(20);
  }
  bus_env_ = "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir_ + "/bus";
  // A port taken meanwhile by someone else ends the printer at once: another port then.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = free_port();
    printer_ = spawn({"ippeveprinter", "-p", std::to_string(port_), "-r", "off", "-n", "localhost", "-f",
                      "application/pdf,image/pwg-raster", "-c", keep, "-d", dir_ + "/spool", "ROSTRA Test Printer"},
                     dir_ + "/log", bus_env_);
    if (printer_ < 0) return why = "fork failed", false;
    for (int waited = 0; printer_ > 0; waited += 20) {
      if (waitpid(printer_, nullptr, WNOHANG) == printer_) printer_ = -1;
      else if (answers(port_)) return true;
      else if (waited > 10000) break;
      pause_ms(20);
    }
    if (printer_ > 0) break;
  }
  end(printer_);
  return why = "ippeveprinter did not answer:\n" + log(), false;
}

void ipp_printer::stop() {
  end(printer_);
  end(bus_);
}

std::vector<ipp_printer::document> ipp_printer::documents(std::size_t n) {
  std::vector<std::string> names;
  for (int waited = 0; waited < 20000; waited += 20) {
    names.clear();
    for (const auto &e : std::filesystem::directory_iterator(dir_ + "/docs"))
      if (e.path().extension() == ".doc") names.push_back(e.path().string());
    if (names.size() >= n) break;
    pause_ms(20);
  }
  std::sort(names.begin(), names.end());
  std::vector<document> docs;
  for (const auto &name : names)
    docs.push_back(document{read_file(name.substr(0, name.size() - 4) + ".format"), name});
  return docs;
}

}  // namespace e2e
