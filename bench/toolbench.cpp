// The companion tool's benchmark: import, export and query at a hundred thousand and a
// million people, beside abook, grep, cp and sync on the same people in the same run, each
// figure judged against its goal. The people come from people.cpp (a fixed seed).
//   toolbench --tool BIN --work DIR [--limit SECONDS]
// A command still running after the limit (300 s unless told) is stopped and shows as n/a.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "child.h"
#include "layout.h"
#include "people.h"
#include "table.h"

namespace {

using namespace bench;

std::string g_work;
double g_limit = 300;
std::vector<std::string> g_stopped;  // the commands that ran past the limit

struct ran {
  double s = NAN;  // NAN: it failed, or ran past the limit
  double mib = NAN;
};

// Runs argv in the work directory, standard output into out; its time and peak memory.
ran run(const std::vector<std::string> &argv, const std::string &out = "/dev/null") {
  const double t0 = now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(g_work.c_str()) != 0) _exit(120);
    int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int fe = open((g_work + "/stderr.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fo < 0 || fe < 0) _exit(121);
    dup2(fo, 1), dup2(fe, 2);
    std::vector<char *> a;
    for (const auto &s : argv) a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    execvp(a[0], a.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  for (;;) {
    pid_t r = wait4(pid, &status, WNOHANG, &ru);
    if (r == pid) break;
    if (now() - t0 > g_limit) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &ru);
      std::fprintf(stderr, "  %s: stopped after %.0f s\n", argv[0].c_str(), g_limit);
      std::string cmd;
      for (std::size_t i = 1; i < argv.size(); ++i) cmd += (i > 1 ? " " : "") + argv[i];
      g_stopped.push_back(cmd);
      return {};
    }
    usleep(500);
  }
  ran r;
  r.s = now() - t0;
  r.mib = double(ru.ru_maxrss) / 1024;
  // import: 0 or 2 (some refused); grep -c: 0 or 1; the tool's query: 1 is "none found"
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 2) r.s = NAN;
  return r;
}

// The median time of n runs (each after prepare), the largest peak memory among them.
template <class Prep>
ran median(int n, const std::vector<std::string> &argv, Prep prepare, const std::string &out = "/dev/null") {
  std::vector<double> t;
  ran m;
  m.mib = 0;
  for (int i = 0; i < n; ++i) {
    prepare();
    ran r = run(argv, out);
    if (std::isnan(r.s)) return {};
    t.push_back(r.s);
    m.mib = std::max(m.mib, r.mib);
  }
  std::sort(t.begin(), t.end());
  m.s = t[t.size() / 2];
  return m;
}
ran median(int n, const std::vector<std::string> &argv) { return median(n, argv, [] {}); }

std::string path(const std::string &name) { return g_work + "/" + name; }

void write(const std::string &name, const std::string &bytes) {
  std::ofstream(path(name), std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// People [from, to) as one vCard file.
void write_cards(const std::string &name, long from, long to) {
  std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
  for (long i = from; i < to; ++i) f << vcard_of(person_of(i));
}

void write_abook(const std::string &name, long n) {
  std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
  f << "# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n\n\n";
  for (long i = 0; i < n; ++i) f << abook_of(person_of(i), i);
}

void remove_path(const std::string &p) {
  std::string cmd = "rm -rf '" + p + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", p.c_str());
}

// A copy on the disk before the run, so that its writing-back is not the run's wait.
void copy(const std::string &from, const std::string &to) {
  {
    std::ifstream in(path(from), std::ios::binary);
    std::ofstream out(path(to), std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
  }
  int fd = open(path(to).c_str(), O_RDONLY);
  if (fd >= 0) fsync(fd), close(fd);
}

goal at_most(double v, const std::string &text = "") {
  goal g;
  g.limit = v, g.text = text;
  return g;
}
goal peer_and(double v, const std::string &text) {
  goal g = at_most(v, text);
  g.vs_abook = true;
  return g;
}

}  // namespace

int main(int argc, char **argv) {
  std::string tool;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--tool") tool = argv[i + 1];
    else if (a == "--work") g_work = argv[i + 1];
    else if (a == "--limit") g_limit = std::atof(argv[i + 1]);
  }
  if (tool.empty() || g_work.empty()) {
    std::fprintf(stderr, "usage: toolbench --tool BIN --work DIR [--limit SECONDS]\n");
    return 2;
  }
  mkdir(g_work.c_str(), 0755);
  char real[PATH_MAX];
  if (realpath(g_work.c_str(), real)) g_work = real;
  if (realpath(tool.c_str(), real)) tool = real;
  signal(SIGPIPE, SIG_IGN);

  // Made in a process of its own: a child inherits its parent's peak memory as its own
  // starting figure, so the parent stays small.
  std::fprintf(stderr, "toolbench: making the people...\n");
  pid_t maker = fork();
  if (maker == 0) {
    write_cards("people100k.vcf", 0, 100000);
    write_cards("people1m.vcf", 0, 1000000);
    write_cards("new1000.vcf", 2000000, 2001000);
    write("big.dbf", data_file_of(1000000));
    write("d100k.dbf", data_file_of(100000));
    write_abook("abook1m", 1000000);
    _exit(0);
  }
  int made = -1;
  waitpid(maker, &made, 0);
  if (made != 0) return std::fprintf(stderr, "toolbench: the people could not be made\n"), 1;
  const std::string tel = record_of(person_of(12345)).substr(std::size_t(rec_field[FLD_PHONE].offset), 14);
  std::string tel_text = tel.substr(0, tel.find_last_not_of(' ') + 1);

  auto empty = [] { unlink(path("import.dbf").c_str()); };
  std::vector<std::string> imp = {tool, "import", "--format", "vcard", "--data", "import.dbf"};
  auto with = [](std::vector<std::string> v, const std::string &more) { return v.push_back(more), v; };
  std::fprintf(stderr, "toolbench: import...\n");
  ran i100k = median(3, with(imp, "people100k.vcf"), empty);
  ran i1m = median(1, with(imp, "people1m.vcf"), empty);
  ran into = median(3, with(imp, "new1000.vcf"), [] { copy("big.dbf", "import.dbf"); });
  std::fprintf(stderr, "toolbench: export and query...\n");
  ran vcard = median(3, {tool, "export", "--format", "vcard", "big.dbf"});
  ran abook = median(3, {"abook", "--convert", "--informat", "abook", "--infile", "abook1m", "--outformat", "vcard",
                         "--outfile", "/dev/null"});
  ran csv = median(3, {tool, "export", "--format", "csv", "big.dbf"});
  // Into a file: grep stops at the first match when its output is /dev/null.
  auto none = [] {};
  const std::string found = path("found.txt");
  ran qname = median(3, {tool, "query", "santa", "big.dbf"}, none, found);
  ran gname = median(3, {"grep", "-c", "-i", "santa", "people1m.vcf"}, none, found);
  ran qphone = median(3, {tool, "query", "--phone", tel_text, "big.dbf"}, none, found);
  ran gphone = median(3, {"grep", "-c", "-F", tel_text, "people1m.vcf"}, none, found);
  std::fprintf(stderr, "toolbench: vdir...\n");
  remove_path(path("vdir")), remove_path(path("vdir-copy"));
  ran vdir = run({tool, "export", "--format", "vdir", "vdir", "d100k.dbf"});
  ran cp = run({"/bin/sh", "-c", "cp -r vdir vdir-copy && sync -f vdir-copy"});
  remove_path(path("vdir")), remove_path(path("vdir-copy"));

  add("import 100,000 vCards into an empty file", i100k.s, NAN, 3, " s", at_most(0.3));
  add("import 1,000,000 vCards into an empty file", i1m.s, NAN, 3, " s", at_most(3));
  add("import 1,000,000 vCards, peak memory", i1m.mib, NAN, 1, " MiB", at_most(200));
  add("import 1,000 cards into a 1,000,000-record file", into.s, NAN, 3, " s", at_most(0.3));
  add("export 1,000,000 as vCard (peer: abook's export)", vcard.s, abook.s, 3, " s", peer_and(NAN, "<= abook's"));
  add("export 1,000,000 as vCard, peak memory", vcard.mib, abook.mib, 1, " MiB", at_most(20));
  add("export 1,000,000 as CSV", csv.s, NAN, 3, " s", at_most(0.3));
  add("query 1,000,000 by name (peer: grep -c)", qname.s, gname.s, 3, " s", peer_and(NAN, "<= grep -c"));
  add("query 1,000,000 by phone (peer: grep -c)", qphone.s, gphone.s, 3, " s", peer_and(NAN, "<= grep -c"));
  add("query 1,000,000, peak memory", std::max(qname.mib, qphone.mib), NAN, 1, " MiB", at_most(20));
  add("a new vdir of 100,000 (peer: cp -r + sync)", vdir.s, cp.s, 3, " s",
      at_most(1.1 * cp.s, "<= 1.1 x cp -r + sync = " + num(1.1 * cp.s, 3) + " s"));
  print_table();
  std::printf("memory of CSV export: %.1f MiB; abook's vCard export: %.1f MiB\n", csv.mib, abook.mib);
  for (const auto &c : g_stopped) std::printf("n/a: stopped after %.0f s: %s\n", g_limit, c.c_str());
  remove_path(path("import.dbf")), remove_path(found);
  return 0;
}
