// What the end-to-end tests share: a fresh directory with the data file for each test, a
// book of records to put in it, and the wait for the main screen. Records, folders and
// files come from the shared test kit.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit.h"
#include "vt.h"

namespace e2e {

// n records named prefix followed by a number of two digits from `from` on, all of one
// Ann of Springfield.
std::string book(int n, const std::string &prefix = "Name", int from = 0);

// Every cell of the 80 x 25 screen, row by row.
std::vector<vt::cell> cells(const vt::session &s);
// How many cells differ in character or colour, the clock's eight left out (it goes on).
int differing(const std::vector<vt::cell> &a, const std::vector<vt::cell> &b);

class test : public ::testing::Test {
 protected:
  void SetUp() override;
  std::string path(const std::string &name = "data.dbf") const { return dir_ + "/" + name; }
  void write(const std::string &bytes, const std::string &name = "data.dbf") const;
  std::string read(const std::string &name = "data.dbf") const;
  // The program on data.dbf (or name) in this directory, in a terminal of cols x rows.
  vt::options opts(const std::string &name = "data.dbf", int cols = 80, int rows = 25) const;
  // Waits for the main screen, drawn and quiet.
  static void started(vt::session &s);
  // An en_US.ISO-8859-1 locale in the test's folder, as few systems have one: the folder
  // for LOCPATH.
  std::string latin1_locale() const;

  temp_dir tmp_{"rostra-e2e"};
  std::string dir_ = tmp_.path;
};

}  // namespace e2e
