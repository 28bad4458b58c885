// The terminal benchmark: runs rostra (and abook on the same people) in a pseudo-terminal
// of 80 x 25 xterm-256color, sends keys, counts the bytes and times, and prints one table
// with the in-process figures of the micro benchmark beside them.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bound.h"
#include "child.h"
#include "table.h"
#include "testkit.h"

void sync_rows(const std::string &tool, const std::string &work);  // syncbench.cpp

namespace {

using namespace bench;

// The people: sorted unique last names from the index, the same in both programs' files.
std::string lname_of(long i) {
  std::string s(6, 'a');
  for (int k = 5; k >= 0; --k, i /= 26) s[static_cast<std::size_t>(k)] = static_cast<char>('a' + i % 26);
  s[0] = static_cast<char>(s[0] - 32);
  return s;
}
const char *const FIRST[] = {"Anna", "Bert", "Clara", "David", "Emil", "Frieda", "Georg", "Hanna"};

void write_rostra(const std::string &path, long n) {
  std::string all;
  all.reserve(static_cast<std::size_t>(n) * RECLEN);
  for (long i = 0; i < n; ++i)
    all += record(lname_of(i), FIRST[i % 8])
               .categ("A")
               .phone("555-" + std::to_string(1000 + i % 9000))
               .addr1(std::to_string(1 + i % 400) + " Main Street")
               .addr2("Springfield IL")
               .addr3("627" + std::to_string(10 + i % 90))
               .udate("01/02/24");
  std::ofstream(path, std::ios::binary).write(all.data(), static_cast<std::streamsize>(all.size()));
}

void write_abook(const std::string &path, long n) {
  std::ofstream f(path);
  f << "# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n\n\n";
  for (long i = 0; i < n; ++i)
    f << "[" << i << "]\nname=" << lname_of(i) << " " << FIRST[i % 8] << "\nphone=555-"
      << 1000 + i % 9000 << "\naddress=" << 1 + i % 400 << " Main Street\ncity=Springfield\n"
      << "state=IL\nzip=627" << 10 + i % 90 << "\n\n";
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? NAN : v[v.size() / 2];
}
double pct(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? NAN : v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

// Runs cp of the file (and optionally one fsync of the copy); seconds.
double cp_time(const std::string &src, const std::string &dst, bool sync) {
  const double t = now();
  const std::string cmd = "cp '" + src + "' '" + dst + "'";
  if (std::system(cmd.c_str()) != 0) return NAN;
  if (sync) {
    int fd = open(dst.c_str(), O_RDONLY);
    fsync(fd);
    close(fd);
  }
  const double d = now() - t;
  unlink(dst.c_str());
  return d;
}

struct latency { double med = NAN, p99 = NAN; };

// Down and Up alternately between the first two lines: bar moves only.
latency key_latency(child &c, int keys) {
  std::vector<double> v;
  for (int i = 0; i < keys; ++i) {
    auto r = c.key(i % 2 ? UP : DOWN, 8);
    if (r.first) v.push_back(r.second * 1000);
  }
  return {median(v), pct(v, 0.99)};
}

// What one run of a program shows.
struct figures {
  double startup = NAN;  // seconds to the first full screen
  long rss_kb = -1;
  long down = -1, scroll = -1, pgdn = -1, up_msg = -1, up_again = -1, form_open = -1, form_close = -1;
  // The lower bounds of ours (bound.h)
  long down_lb = -1, scroll_lb = -1, pgdn_lb = -1, up_again_lb = -1, form_open_lb = -1, form_close_lb = -1;
  latency lat;
};

// One key's bytes, and their lower bound.
std::pair<long, long> key_bytes(child &c, const std::string &k, double q_ms = 60) {
  const long n = c.key(k, q_ms).first;
  const std::size_t at = c.out.size() - static_cast<std::size_t>(n);
  return {n, lower_bound(c.out.substr(0, at), c.out.substr(at))};
}

std::string g_rostra, g_work, g_tool;
int g_keys = 1000;

figures run_rostra(const std::string &file, bool all, int lat_keys) {
  figures f;
  child c({g_rostra, file}, g_work, g_work);
  c.has_clock = true;
  if (!c.wait_for(lname_of(0), 120)) { std::fprintf(stderr, "rostra: no first screen\n"); return f; }
  c.quiet(20);  // the end of the first screen's burst, before the clock's next second
  f.startup = c.last - c.started;
  f.rss_kb = proc_field(c.pid, "VmRSS:");
  if (!all) return f;
  std::tie(f.down, f.down_lb) = key_bytes(c, DOWN);
  c.key(UP);
  f.up_msg = c.key(UP).first;
  std::tie(f.up_again, f.up_again_lb) = key_bytes(c, UP);
  for (int i = 0; i < 13; ++i) c.key(DOWN);
  std::tie(f.scroll, f.scroll_lb) = key_bytes(c, DOWN);
  std::tie(f.pgdn, f.pgdn_lb) = key_bytes(c, PGDN);
  const auto open = key_bytes(c, "A", 80);
  const bool opened = open.first > 200 && c.out.find("\x1b[?25h", c.out.size() - open.first) != std::string::npos;
  if (opened) std::tie(f.form_open, f.form_open_lb) = open;
  if (opened) std::tie(f.form_close, f.form_close_lb) = key_bytes(c, "\x1b", 120);
  if (f.form_open < 0) c.key("\x1b", 120);
  f.lat = key_latency(c, lat_keys);
  return f;
}

// PgDn from the first page of 17 people onto the last: 3 records and 11 blank rows.
std::pair<long, long> blank_page_bytes() {
  write_rostra(g_work + "/people17.dbf", 17);
  child c({g_rostra, "people17.dbf"}, g_work, g_work);
  c.has_clock = true;
  if (!c.wait_for(lname_of(0), 30)) return {-1, -1};
  c.quiet(20);
  return key_bytes(c, PGDN);
}

figures run_abook(const std::string &home, int lat_keys) {
  figures f;
  child c({"/usr/bin/abook"}, home, home);
  if (!c.wait_for(lname_of(0), 300)) { std::fprintf(stderr, "abook: no first screen\n"); return f; }
  c.quiet(20);
  f.startup = c.last - c.started;
  c.quiet(300);
  f.rss_kb = proc_field(c.pid, "VmRSS:");
  f.up_msg = c.key(UP).first;
  f.up_again = c.key(UP).first;
  f.down = c.key(DOWN).first;
  for (int i = 0; i < 18; ++i) c.key(DOWN);  // to the last of its twenty lines
  f.scroll = c.key(DOWN).first;
  f.pgdn = c.key(PGDN).first;  // from the last line: a new page
  for (int i = 0; i < 3; ++i) c.key(PGUP);  // back to the top
  f.lat = key_latency(c, lat_keys);
  c.send("q");
  return f;
}

// Reads name -> real time in ms from Google Benchmark's CSV output.
std::map<std::string, double> read_micro(const std::string &path) {
  std::map<std::string, double> m;
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);) {
    if (line.empty() || line[0] != '"') continue;
    std::vector<std::string> col;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, ',');) col.push_back(c);
    if (col.size() < 5) continue;
    const std::string name = col[0].substr(1, col[0].size() - 2);
    // A figure beside the time comes in the label, as "key=value": name:key.
    if (col.size() > 7 && col[7].find('=') != std::string::npos) {
      const std::string label = col[7].substr(col[7][0] == '"', col[7].size() - 2 * (col[7][0] == '"'));
      m[name + ":" + label.substr(0, label.find('='))] = std::atof(label.c_str() + label.find('=') + 1);
    }
    const double t = std::atof(col[2].c_str());
    const std::string u = col[4];
    const double ms = u.find("ns") != std::string::npos ? t / 1e6 : u.find("us") != std::string::npos ? t / 1e3
                    : u.find("ms") != std::string::npos ? t : t * 1e3;
    m[name] = ms;
  }
  return m;
}

}  // namespace

int main(int argc, char **argv) {
  std::string micro;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--rostra") g_rostra = argv[i + 1];
    else if (a == "--work") g_work = argv[i + 1];
    else if (a == "--micro") micro = argv[i + 1];
    else if (a == "--tool") g_tool = argv[i + 1];
    else if (a == "--keys") g_keys = std::atoi(argv[i + 1]);
  }
  if (g_rostra.empty() || g_work.empty()) {
    std::fprintf(stderr, "usage: ptydrive --rostra BIN --work DIR [--micro CSV] [--keys N]\n");
    return 2;
  }
  mkdir(g_work.c_str(), 0755);
  char real[PATH_MAX];  // the programs run in other directories
  if (realpath(g_work.c_str(), real)) g_work = real;
  if (realpath(g_rostra.c_str(), real)) g_rostra = real;
  if (!g_tool.empty() && realpath(g_tool.c_str(), real)) g_tool = real;
  signal(SIGPIPE, SIG_IGN);
  const long sizes[] = {10000, 100000, 1000000};
  std::map<long, figures> ours, theirs;
  for (long n : sizes) {
    const std::string file = "people" + std::to_string(n) + ".dbf";  // in the work directory
    write_rostra(g_work + "/" + file, n);
    if (n < 1000000) {
      const std::string home = g_work + "/abook" + std::to_string(n);
      mkdir(home.c_str(), 0755);
      mkdir((home + "/.abook").c_str(), 0755);
      write_abook(home + "/.abook/addressbook", n);
      std::fprintf(stderr, "abook, %ld people...\n", n);
      theirs[n] = run_abook(home, g_keys / 2);
    }
    std::fprintf(stderr, "rostra, %ld people...\n", n);
    ours[n] = run_rostra(file, true, n == 1000000 ? g_keys : g_keys / 2);
  }

  // Start-up and save at 1,000,000 against cp in the same run; memory against an empty run.
  const std::string big_name = "people1000000.dbf", big = g_work + "/" + big_name;
  std::vector<double> cps, cpsync, starts;
  for (int i = 0; i < 3; ++i) {
    cps.push_back(cp_time(big, g_work + "/copy.dbf", false));
    starts.push_back(run_rostra(big_name, false, 0).startup);
    cpsync.push_back(cp_time(big, g_work + "/copy.dbf", true));
  }
  double empty_kb = NAN, save_s = NAN, idle_bps = NAN, idle_cpu = NAN, idle_cpu_stat = NAN, idle_wakeups = NAN;
  const auto blank_page = blank_page_bytes();
  {
    child c({g_rostra, "nothing.dbf"}, g_work, g_work);
    unlink((g_work + "/nothing.dbf").c_str());
    if (c.wait_for("file empty", 30)) {
      c.quiet(150);
      empty_kb = static_cast<double>(proc_field(c.pid, "VmRSS:"));
    }
  }
  {
    std::fprintf(stderr, "rostra, idle and save...\n");
    child c({g_rostra, big_name}, g_work, g_work);
    c.has_clock = true;
    if (c.wait_for(lname_of(0), 120)) {
      c.quiet(300);
      // From the end of one clock update to the end of the tenth after it: ten seconds of
      // the program's own clock, so that a window one update longer counts none extra.
      for (int i = 0; i < 3 && !c.pump(1500); ++i) {
      }
      c.quiet(30);
      const std::size_t b0 = c.out.size();
      const sched s0 = sched_of(c.pid);
      const double t0 = now();
      const long tk0 = cpu_ticks(c.pid);
      int seconds = 0;
      while (seconds < 10 && now() - t0 < 15)
        if (c.pump(1500)) c.quiet(30), ++seconds;
      const double dt = now() - t0;
      const sched s1 = sched_of(c.pid);
      idle_bps = static_cast<double>(c.out.size() - b0) / dt;
      idle_cpu = (s1.ns - s0.ns) / 1e9 / dt * 100;
      if (seconds == 10) idle_wakeups = static_cast<double>(s1.voluntary - s0.voluntary) / seconds;
      idle_cpu_stat = static_cast<double>(cpu_ticks(c.pid) - tk0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / dt * 100;
      struct stat st0{}, st{};
      stat(big.c_str(), &st0);
      c.clear_of_clock();
      const double t = now();
      c.send("S");
      for (;;) {
        c.pump(0.2);
        if (stat(big.c_str(), &st) == 0 && st.st_ino != st0.st_ino) break;
        if (now() - t > 120) break;
      }
      save_s = now() - t;
      c.quiet(100);
    }
  }

  const figures &r10 = ours[10000], &r100 = ours[100000], &r1m = ours[1000000];
  const figures &a10 = theirs[10000], &a100 = theirs[100000];
  auto d = [](long v) { return v < 0 ? NAN : static_cast<double>(v); };
  const double cp = median(cps), cps1 = median(cpsync);
  goal vs_abook;
  vs_abook.vs_abook = true;
  auto limit = [](double v, const std::string &text = "") { goal g; g.limit = v; g.text = text; return g; };
  goal bar = limit(200);
  bar.vs_abook = true;
  goal scroll = limit(1.2 * d(r10.scroll_lb), "<= abook's and <= 1.2 x bound = " + num(1.2 * d(r10.scroll_lb)));
  scroll.vs_abook = true;
  add("bytes: Down that moves the bar", d(r10.down), d(a10.down), 0, "", bar);
  bound(d(r10.down_lb));
  add("bytes: Down that scrolls one line", d(r10.scroll), d(a10.scroll), 0, "", scroll);
  bound(d(r10.scroll_lb));
  add("bytes: PgDn (new page of 14)", d(r10.pgdn), d(a10.pgdn), 0, "", vs_abook);
  bound(d(r10.pgdn_lb));
  add("bytes: PgDn onto 3 records and 11 blank rows", d(blank_page.first), NAN, 0, "", limit(450));
  bound(d(blank_page.second));
  add("bytes: open the add form (A)", d(r10.form_open), NAN, 0, "", limit(1419, "<= 1419 (1,893 less 25%)"));
  bound(d(r10.form_open_lb));
  add("bytes: close the add form (Esc)", d(r10.form_close), NAN, 0, "", limit(1176, "<= 1176 (1,569 less 25%)"));
  bound(d(r10.form_close_lb));
  add("bytes: Up at the top, message shown once", d(r10.up_again), d(a10.up_again), 0, "",
      limit(0, "0 (first Up: " + std::to_string(r10.up_msg) + ")"));
  bound(d(r10.up_again_lb));
  add("idle output, bytes/s", idle_bps, NAN, 1, "", limit(40));
  add("idle wake-ups a second, all threads (voluntary)", idle_wakeups, NAN, 1, "", limit(1.0));
  add("idle CPU, % of a core (schedstat)", idle_cpu, NAN, 3, "%",
      limit(0.02, "<= 0.020% (stat: " + num(idle_cpu_stat, 2) + "%)"));
  add("latency median, 10,000", r10.lat.med, a10.lat.med, 3, " ms", limit(1));
  add("latency p99, 10,000", r10.lat.p99, a10.lat.p99, 3, " ms", limit(5));
  add("latency median, 100,000", r100.lat.med, a100.lat.med, 3, " ms", limit(1));
  add("latency p99, 100,000", r100.lat.p99, a100.lat.p99, 3, " ms", limit(5));
  add("latency median, 1,000,000", r1m.lat.med, NAN, 3, " ms", limit(1));
  add("latency p99, 1,000,000", r1m.lat.p99, NAN, 3, " ms", limit(5));
  add("start-up, 10,000", r10.startup * 1000, a10.startup * 1000, 1, " ms", vs_abook);
  add("start-up, 100,000", r100.startup * 1000, a100.startup * 1000, 1, " ms", vs_abook);
  add("start-up, 1,000,000 (120 MB)", median(starts) * 1000, NAN, 1, " ms",
      limit(1.5 * cp * 1000, "<= 1.5 x cp = " + num(1.5 * cp * 1000, 1) + " ms"));
  add("save (S), 1,000,000", save_s * 1000, NAN, 1, " ms",
      limit(3 * cps1 * 1000, "<= 3 x (cp+fsync) = " + num(3 * cps1 * 1000, 1) + " ms"));
  add("resident memory per record, 1,000,000", (static_cast<double>(r1m.rss_kb) - empty_kb) * 1024 / 1e6, NAN, 1,
      " B", limit(140));
  add("bytes: Down, 100,000", d(r100.down), d(a100.down), 0, "", bar);
  bound(d(r100.down_lb));
  add("bytes: PgDn, 100,000", d(r100.pgdn), d(a100.pgdn), 0, "", vs_abook);
  bound(d(r100.pgdn_lb));
  if (!micro.empty()) {
    auto m = read_micro(micro);
    auto get = [&](const char *k) { auto it = m.find(k); return it == m.end() ? NAN : it->second; };
    add("qinsert of one record into 1,000,000", get("qinsert_1M"), NAN, 3, " ms", limit(30));
    report("qkeycomp (in process)", get("qkeycomp") * 1e6, 1, " ns");
    report("load of 1,000,000 (in process)", get("load_1M"), 1, " ms");
    report("save of 1,000,000 (in process)", get("save_1M"), 1, " ms");
    report("display_14_rec (in process)", get("display_14_rec") * 1e3, 2, " us");
    add("PDF of a listing of 10,000 (in process)", get("pdf_listing_10k"), NAN, 1, " ms", limit(1000));
    add("PDF listing: memory of 10,000 beyond 1,000's", get("pdf_listing_10k:growth_vs_1k_kB"), NAN, 0, " kB",
        limit(512));
  }
  if (!g_tool.empty()) sync_rows(g_tool, g_work);
  print_table();
  std::printf("cp of 120 MB: %.1f ms; cp + fsync: %.1f ms; empty run: %.0f kB resident\n", cp * 1000,
              cps1 * 1000, empty_kb);
  return 0;
}
