// A driverless printer for the printing tests: ippeveprinter (IPP Everywhere, taking PDF and
// PWG raster) on 127.0.0.1 at a free port, advertising nothing, with a private D-Bus of its
// own, keeping every document it is sent with its format. Both stop when the object goes,
// and by the kernel if the test process dies first.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "testkit.h"

namespace e2e {

class ipp_printer {
 public:
  static bool installed();  // ippeveprinter and dbus-daemon are there
  ipp_printer() = default;
  ~ipp_printer();
  ipp_printer(const ipp_printer &) = delete;
  ipp_printer &operator=(const ipp_printer &) = delete;

  // Starts the bus and the printer and waits until it answers; false with why.
  bool start(std::string &why);
  void stop();
  std::string uri() const { return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print"; }

  struct document {
    std::string format;  // the document's MIME type, as the printer was told it
    std::string path;    // the document, as it arrived
  };
  // Waits (a bounded time) until n documents have come; those that came, in order.
  std::vector<document> documents(std::size_t n);

 private:
  temp_dir tmp_{"rostra-ipp"};  // removed after the destructor has stopped both
  std::string dir_ = tmp_.path;
  pid_t bus_ = -1, printer_ = -1;
  int port_ = 0;
  std::string bus_env_;  // the printer's bus address, as an environment entry
  std::string log() const;
};

}  // namespace e2e
