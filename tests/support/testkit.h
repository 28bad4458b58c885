// The test kit that every kind of test shares (in-process, end-to-end, the tool's): stored
// records built by field name, a fresh folder for a test, and whole files read and
// written. It needs no machine, no terminal and no tool: only the record layout.
#pragma once
#include <stdlib.h>  // mkdtemp

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "layout.h"

// One stored record of 120 bytes. Every field is blank until it is given; a value is
// blank-padded, or cut, to its field's width. The object is the stored bytes, so records
// join into a data file:
//   record("Berg", "Anna").phone("555-1234").addr1("12 Main St") + record("Cole")
struct record : std::string {
  explicit record(const std::string &last = "", const std::string &first = "") : std::string(RECLEN, ' ') {
    set(FLD_LNAME, last).set(FLD_FNAME, first);
  }
  record &set(int k, const std::string &value) {
    const recfield &f = rec_field[k];
    std::string v = value.substr(0, std::size_t(f.width));
    v.resize(std::size_t(f.width), ' ');
    replace(std::size_t(f.offset), v.size(), v);
    return *this;
  }
  record &lname(const std::string &v) { return set(FLD_LNAME, v); }
  record &fname(const std::string &v) { return set(FLD_FNAME, v); }
  record &categ(const std::string &v) { return set(FLD_CATEG, v); }
  record &phone(const std::string &v) { return set(FLD_PHONE, v); }
  record &addr1(const std::string &v) { return set(FLD_ADDR1, v); }
  record &addr2(const std::string &v) { return set(FLD_ADDR2, v); }
  record &addr3(const std::string &v) { return set(FLD_ADDR3, v); }
  record &udate(const std::string &v) { return set(FLD_UDATE, v); }
};

// A fresh folder /tmp/PREFIX-XXXXXX for one test, removed with everything in it when the
// object goes.
struct temp_dir {
  std::string path;
  explicit temp_dir(const std::string &prefix = "rostra") {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp " + tmpl);
    path = tmpl;
  }
  ~temp_dir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  temp_dir(const temp_dir &) = delete;
  temp_dir &operator=(const temp_dir &) = delete;
  std::string file(const std::string &name) const { return path + "/" + name; }
};

// A whole file as bytes; "" when it cannot be read.
inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes bytes as the whole file, made or emptied first.
inline void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
