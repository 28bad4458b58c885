// Test support for rostra-tool: runs the built tool (or another program) as its own
// process. Records, folders and files come from the shared test kit.
#pragma once
#include <string>
#include <vector>

#include "testkit.h"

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
