// A private CardDAV server for the sync tests: Radicale with its configuration and storage
// in a fresh directory, listening only on 127.0.0.1 at a port the kernel picks, without
// authentication. Stopped when the object goes, and by the kernel if the test process dies
// first. Address books are made on it over HTTP (MKCOL), cards put and removed as a phone
// does (PUT, DELETE), and what it holds is read from its storage.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>

#include "testkit.h"

namespace e2e {

class carddav {
 public:
  static const char *radicale_path();  // null when radicale is not installed
  carddav() = default;
  ~carddav();
  carddav(const carddav &) = delete;
  carddav &operator=(const carddav &) = delete;

  // Starts the server and waits until it answers; false with what it logged.
  bool start(std::string &why);
  void stop();
  int port() const { return port_; }
  // The URL of an address book of the one user, "rostra".
  std::string url(const std::string &book) const;

  // An HTTP request to the server as the user "rostra" (any password will do); its status code (-1: no answer), the reply's body in body.
  int request(const std::string &method, const std::string &path, const std::string &content = "",
              const std::string &type = "", std::string *body = nullptr) const;
  bool make_book(const std::string &book) const;  // a new, empty address book
  int put(const std::string &book, const std::string &href, const std::string &card) const;
  int remove(const std::string &book, const std::string &href) const;
  // The cards the server holds in a book, by file name, as it stored them.
  std::map<std::string, std::string> cards(const std::string &book) const;

 private:
  temp_dir tmp_{"rostra-dav"};  // removed after the destructor has stopped the server
  std::string dir_ = tmp_.path;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string log() const { return read_file(dir_ + "/radicale.log"); }
};

}  // namespace e2e
