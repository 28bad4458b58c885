// Test support for rostra-tool: runs the built tool as its own process and builds the
// data files and input files it works on.
#pragma once
#include <string>
#include <vector>

struct tool_result {
  int code = -1;
  std::string out, err;
};

// Runs rostra-tool with these arguments in directory dir, input on its standard input.
tool_result run_tool(const std::vector<std::string> &args, const std::string &dir, const std::string &input = "");

// A 120-byte record; fields blank-padded to their widths (phone: the add form's template
// unless given).
std::string rec(const std::string &lname, const std::string &fname = "", const std::string &phone = "(   )___-____ ",
                const std::string &categ = "", const std::string &addr1 = "", const std::string &addr2 = "",
                const std::string &addr3 = "", const std::string &udate = "03/15/24");

std::string slurp(const std::string &path);
void spit(const std::string &path, const std::string &bytes);

// A fresh directory under /tmp, removed at the end of the test.
struct scratch {
  std::string path;
  scratch();
  ~scratch();
  std::string file(const std::string &name) const { return path + "/" + name; }
};
