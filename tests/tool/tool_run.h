// Test support for rostra-tool: runs the built tool (or another program) as its own
// process and builds the data files and input files it works on.
#pragma once
#include <string>
#include <vector>

struct tool_result {
  int code = -1;
  std::string out, err;
  long max_rss_kb = 0;  // the most memory the process held
};

// How a program is run: its standard input, more environment, a limit on its address space.
struct run_opts {
  std::string input;
  std::vector<std::string> env;  // NAME=value, added to the test's own
  long address_space_mb = 0;
};

// Runs rostra-tool with these arguments in directory dir, input on its standard input.
tool_result run_tool(const std::vector<std::string> &args, const std::string &dir, const std::string &input = "");
// Runs argv[0] (a path, or a name looked up on PATH) with the rest as its arguments.
tool_result run_cmd(const std::vector<std::string> &argv, const std::string &dir, const run_opts &o = {});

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
