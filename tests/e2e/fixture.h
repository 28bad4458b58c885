// What the end-to-end tests share: a fresh directory with the data file for each test, the
// records to put in it, and the wait for the main screen.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "vt.h"

namespace e2e {

// One stored record: the eight fields blank-padded to 10, 15, 3, 14, 25, 25, 20, 8.
std::string record(const std::string &lname, const std::string &fname = "Ann", const std::string &categ = "FRI",
                   const std::string &phone = "(555)123-4567", const std::string &addr1 = "1 Main Street",
                   const std::string &addr2 = "Springfield", const std::string &addr3 = "",
                   const std::string &udate = "12/01/26");
// n records named prefix followed by a number of two digits from `from` on.
std::string book(int n, const std::string &prefix = "Name", int from = 0);

class test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string path(const std::string &name = "data.dbf") const { return dir_ + "/" + name; }
  void write(const std::string &bytes, const std::string &name = "data.dbf") const;
  std::string read(const std::string &name = "data.dbf") const;
  // The program on data.dbf (or name) in this directory, in a terminal of cols x rows.
  vt::options opts(const std::string &name = "data.dbf", int cols = 80, int rows = 25) const;
  // Waits for the main screen, drawn and quiet.
  static void started(vt::session &s);

  std::string dir_;
};

}  // namespace e2e
