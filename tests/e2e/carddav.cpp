// The private Radicale of the sync tests. It is told to listen on port 0 and says in its
// log which port the kernel gave it, so no port is guessed and none is raced for.
#include "carddav.h"
#include "servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace e2e {

namespace {

// The port in the line "Listening on '[127.0.0.1]:PORT'" of the log; 0 while there is none.
int port_in(const std::string &log) {
  const std::string mark = "Listening on '[127.0.0.1]:";
  std::size_t at = log.find(mark);
  return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + mark.size());
}

}  // namespace

const char *carddav::radicale_path() {
  for (const char *p : {"/usr/bin/radicale", "/usr/local/bin/radicale"})
    if (access(p, X_OK) == 0) return p;
  return nullptr;
}

carddav::~carddav() { stop(); }

std::string carddav::url(const std::string &book) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/rostra/" + book + "/";
}

bool carddav::start(std::string &why) {
  std::ofstream(dir_ + "/config") << "[server]\nhosts = 127.0.0.1:0\n"
                                     "[auth]\ntype = none\n"
                                     "[rights]\ntype = owner_only\n"
                                     "[storage]\nfilesystem_folder = " << dir_ << "/storage\n"
                                     "[web]\ntype = none\n"
                                     "[logging]\nlevel = info\n";
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the test
    if (getppid() != parent) _exit(1);
    int null = open("/dev/null", O_RDONLY), out = open((dir_ + "/radicale.log").c_str(), O_WRONLY | O_CREAT, 0644);
    dup2(null, 0), dup2(out, 1), dup2(out, 2);
    // Its own configuration only: none of the machine's or the user's is read.
    setenv("HOME", dir_.c_str(), 1);
    execl(radicale_path(), "radicale", "--config", (dir_ + "/config").c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  if (pid_ < 0) return why = "fork failed", false;
  for (int waited = 0;; waited += 20) {
    std::string l = log();
    if (l.find("Radicale server ready") != std::string::npos && (port_ = port_in(l)) > 0) break;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return why = "radicale ended at start:\n" + log(), false;
    }
    if (waited > 20000) return why = "radicale did not get ready:\n" + log(), false;
    pause_ms(20);
  }
  return true;
}

void carddav::stop() { stop_server(pid_, 10000); }

// One request on its own connection (HTTP/1.1, closed after the reply).
int carddav::request(const std::string &method, const std::string &path, const std::string &content,
                     const std::string &type, std::string *body) const {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port_));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{20, 0};  // a server that stops answering fails the test instead of hanging it
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return close(fd), -1;
  std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                    "\r\nConnection: close\r\nAuthorization: Basic cm9zdHJhOmFueQ==\r\nContent-Length: " + std::to_string(content.size()) + "\r\n";
  if (!type.empty()) req += "Content-Type: " + type + "\r\n";
  req += "\r\n" + content;
  for (std::size_t done = 0; done < req.size();) {
    ssize_t n = write(fd, req.data() + done, req.size() - done);
    if (n <= 0) return close(fd), -1;
    done += std::size_t(n);
  }
  std::string reply;
  char buf[16384];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) reply.append(buf, std::size_t(n));
  close(fd);
  if (reply.compare(0, 9, "HTTP/1.1 ") != 0 && reply.compare(0, 9, "HTTP/1.0 ") != 0) return -1;
  if (body) {
    std::size_t end = reply.find("\r\n\r\n");
    *body = end == std::string::npos ? "" : reply.substr(end + 4);
  }
  return std::atoi(reply.c_str() + 9);
}

bool carddav::make_book(const std::string &book) const {
  const std::string mkcol =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<D:mkcol xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop>"
      "<D:resourcetype><D:collection/><C:addressbook/></D:resourcetype>"
      "<D:displayname>" + book + "</D:displayname></D:prop></D:set></D:mkcol>\n";
  return request("MKCOL", "/rostra/" + book + "/", mkcol, "application/xml; charset=utf-8") == 201;
}

int carddav::put(const std::string &book, const std::string &href, const std::string &card) const {
  return request("PUT", "/rostra/" + book + "/" + href, card, "text/vcard; charset=utf-8");
}

int carddav::remove(const std::string &book, const std::string &href) const {
  return request("DELETE", "/rostra/" + book + "/" + href);
}

std::map<std::string, std::string> carddav::cards(const std::string &book) const {
  std::map<std::string, std::string> m;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir_ + "/storage/collection-root/rostra/" + book, ec)) {
    std::string n = e.path().filename().string();
    if (n[0] != '.' && e.is_regular_file()) m[n] = read_file(e.path().string());
  }
  return m;
}

}  // namespace e2e
