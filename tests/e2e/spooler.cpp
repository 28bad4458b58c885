// The private CUPS scheduler of the printing tests. Run as root (as in CI) it needs a
// configuration that cupsd accepts there: the backend owned by root with no group or
// other access (it then runs as root and can write the job files here), the system group
// root, and its own printcap file instead of the system's.
#include "spooler.h"
#include "servers.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

// Runs a client of the scheduler (lpadmin, lpstat) on its socket; its exit status, and
// what it said in said.
int client(const std::string &socket, const std::string &args, std::string *said = nullptr) {
  std::string out = socket + ".said";
  std::string cmd = "CUPS_SERVER='" + socket + "' " + args + " >'" + out + "' 2>&1";
  int status = std::system(cmd.c_str());
  if (said) *said = read_file(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

const char *spooler::cupsd_path() {
  for (const char *p : {"/usr/sbin/cupsd", "/usr/local/sbin/cupsd"})
    if (access(p, X_OK) == 0) return p;
  return nullptr;
}

spooler::spooler() {}

spooler::~spooler() { stop(); }

// The scheduler's errors and warnings, and what it wrote on its own output.
std::string spooler::log() const {
  std::istringstream all(read_file(dir_ + "/log/error_log"));
  std::string text, line;
  while (std::getline(all, line))
    if (line.compare(0, 2, "E ") == 0 || line.compare(0, 2, "W ") == 0) text += line + "\n";
  return text + read_file(dir_ + "/log/cupsd.out");
}

bool spooler::start(std::string &why) {
  for (const char *sub : {"bin", "bin/backend", "spool", "cache", "state", "tmp", "log", "jobs"})
    mkdir((dir_ + "/" + sub).c_str(), 0755);
  symlink("/usr/lib/cups/daemon", (dir_ + "/bin/daemon").c_str());
  symlink("/usr/lib/cups/filter", (dir_ + "/bin/filter").c_str());
  symlink("/usr/lib/cups/backend/ipp", (dir_ + "/bin/backend/ipp").c_str());  // driverless queues
  // The backend: with no arguments it names its device; else it keeps the job (the file in
  // $6, or standard input) whole under the job's number, put in place only when complete.
  std::string backend = dir_ + "/bin/backend/keep";
  std::ofstream(backend) << "#!/bin/sh\n"
                            "[ $# -eq 0 ] && { echo 'direct keep \"Unknown\" \"Keeps each job\"'; exit 0; }\n"
                            "out=" << dir_ << "/jobs/$(printf %06d \"$1\")\n"
                            "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi > \"$out.part\" && mv \"$out.part\" \"$out\"\n";
  chmod(backend.c_str(), 0700);
  std::string user = "lp", grp = "lp";
  if (geteuid() != 0) {  // a scheduler of one's own runs everything as oneself
    passwd *pw = getpwuid(geteuid());
    struct group *gr = getgrgid(getegid());
    user = pw ? pw->pw_name : user, grp = gr ? gr->gr_name : grp;
  }
  std::ofstream(dir_ + "/cups-files.conf")
      << "ServerRoot " << dir_ << "\nServerBin " << dir_ << "/bin\nDataDir /usr/share/cups\nCacheDir " << dir_
      << "/cache\nStateDir " << dir_ << "/state\nRequestRoot " << dir_ << "/spool\nTempDir " << dir_
      << "/tmp\nErrorLog " << dir_ << "/log/error_log\nAccessLog " << dir_ << "/log/access_log\nPageLog " << dir_
      << "/log/page_log\nPrintcap " << dir_ << "/printcap\nUser " << user << "\nGroup " << grp
      << "\nSystemGroup " << (geteuid() == 0 ? "root" : grp) << "\n";
  std::ofstream(dir_ + "/cupsd.conf") << "Listen " << socket()
                                      << "\nBrowsing Off\nWebInterface No\nLogLevel info\nDefaultAuthType None\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the test
    if (getppid() != parent) _exit(1);
    int null = open("/dev/null", O_RDONLY), out = open((dir_ + "/log/cupsd.out").c_str(), O_WRONLY | O_CREAT, 0644);
    dup2(null, 0), dup2(out, 1), dup2(out, 2);
    execl(cupsd_path(), "cupsd", "-f", "-c", (dir_ + "/cupsd.conf").c_str(), "-s",
          (dir_ + "/cups-files.conf").c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  if (pid_ < 0) return why = "fork failed", false;
  std::string said;
  for (int waited = 0; client(socket(), "lpstat -r", &said) != 0 || said != "scheduler is running\n"; waited += 50) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return why = "cupsd ended at start:\n" + log(), false;
    }
    if (waited > 15000) return why = "cupsd did not answer on its socket:\n" + log(), false;
    pause_ms(50);
  }
  std::string add = std::string("lpadmin -p ") + queue() + " -E -v keep:/ -m raw";
  if (client(socket(), add, &said) != 0) return why = "lpadmin could not add the raw queue: " + said + log(), false;
  return true;
}

bool spooler::add_driverless(const std::string &name, const std::string &uri, std::string &why) {
  std::string said;
  if (client(socket(), "lpadmin -p " + name + " -E -v " + uri + " -m everywhere", &said) != 0)
    return why = "lpadmin could not add the driverless queue: " + said + log(), false;
  // The scheduler makes the queue's driver from the printer's answers after lpadmin is
  // done; until then the queue shows as a raw one.
  for (int waited = 0; waited < 15000; waited += 50) {
    if (client(socket(), "lpoptions -p " + name, &said) == 0 && said.find("IPP Everywhere") != std::string::npos)
      return true;
    pause_ms(50);
  }
  return why = "the driverless queue got no driver: " + said + log(), false;
}

int spooler::run(const std::string &args, std::string *said) const { return client(socket(), args, said); }

void spooler::stop() { stop_server(pid_, 10000); }

std::vector<std::string> spooler::jobs(std::size_t n) {
  std::vector<std::string> names;
  for (int waited = 0; waited < 15000; waited += 20) {
    names.clear();
    for (const auto &e : std::filesystem::directory_iterator(dir_ + "/jobs"))
      if (e.path().extension() != ".part") names.push_back(e.path().string());
    if (names.size() >= n) break;
    pause_ms(20);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> jobs;
  for (const auto &name : names) jobs.push_back(read_file(name));
  return jobs;
}

}  // namespace e2e
