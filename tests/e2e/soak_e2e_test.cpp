// A soak of random keys at full speed against the real program: it must not crash, must
// not grow beyond what its records need, and must leave a sound sorted file. Runs for
// ROSTRA_SOAK_SECONDS (a few seconds in the suite; set it to 600 for a long soak).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "vt.h"

namespace {
long rss_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

std::string upper_key(const std::string &rec) {
  std::string k = rec.substr(0, 25);
  for (char &c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return k;
}

TEST(Soak, RandomKeysAtFullSpeed) {
  const char *env = std::getenv("ROSTRA_SOAK_SECONDS");
  const int seconds = env ? std::atoi(env) : 4;
  char tmpl[] = "/tmp/rostra-soak-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  {
    std::ofstream out(dir + "/data.dbf", std::ios::binary);
    char rec[121];
    for (int i = 0; i < 200; ++i) {
      std::snprintf(rec, sizeof rec, "N%04d     %-15s%-3s%-14s%-25s%-25s%-20s%-8s", i * 5, "Ann", "FRI",
                    "(555)123-4567", "1 Main Street", "Springfield", "", "12/01/26");
      out.write(rec, 120);
    }
  }
  setenv("PATH", "/nonexistent", 1);  // no printer: L and P only show their message
  vt::options o;
  o.cwd = dir;
  o.args = {"data.dbf"};
  vt::session s(ROSTRA_BIN, o);
  ASSERT_TRUE(s.wait_text("N0000")) << s.dump();
  ASSERT_TRUE(s.quiet());
  const long rss_start = rss_kb(s.pid());

  std::mt19937 rng(12345);
  const char *names[] = {"Up", "Down", "PgUp", "PgDn", "Left", "Right", "Home", "Tab", "Enter", "Backspace",
                         "Del", "Ins", "F1", "F2", "F3", "F5", "End"};
  const char *letters = "AaCcDdFfLlPpSsyYnN0123456789 xyzXYZ*";
  long keys = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end && s.running()) {
    int pick = static_cast<int>(rng() % 100);
    if (pick < 45) {
      s.key(names[rng() % (sizeof names / sizeof *names)]);
    } else if (pick < 97) {
      s.send(std::string(1, letters[rng() % std::strlen(letters)]));
    } else if (pick < 99) {
      // H then Esc never reaches the main screen's Esc: it closes help, or the form it typed into.
      s.send("H");
      s.quiet(10, 50);
      s.key("Esc");
      s.quiet(60, 200);  // a lone Esc, never taken as the start of a sequence
    } else {
      s.resize(rng() % 2 ? 79 : 90, rng() % 2 ? 24 : 30);
      s.resize(80, 25);
    }
    ++keys;
    if (keys % 64 == 0) s.quiet(1, 50);  // read what it wrote, as a terminal does
  }
  ASSERT_TRUE(s.running()) << s.dump();
  // Back to the main screen from a prompt, a form, or help over a form: each round of N, H,
  // Esc leaves one of them (and on the main screen opens and closes help). Then save, leave.
  for (int round = 0; round < 3; ++round) {
    s.send("nH");
    s.quiet(60, 2000);
    s.key("Esc");
    s.quiet(100, 5000);
  }
  const long rss_end = rss_kb(s.pid());
  s.send("S");
  ASSERT_TRUE(s.quiet(200, 20000));
  s.key("Esc");
  EXPECT_EQ(s.wait_exit(10000), 0) << s.dump();

  std::ifstream in(dir + "/data.dbf", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string file = ss.str();
  ASSERT_EQ(file.size() % 120, 0u);
  const long records = static_cast<long>(file.size() / 120);
  for (long i = 1; i < records; ++i)
    ASSERT_LE(upper_key(file.substr((i - 1) * 120, 120)), upper_key(file.substr(i * 120, 120))) << i;
#if !ROSTRA_SANITIZED
  // (A sanitizer's allocator holds freed memory back: the check means something only without.)
  const long growth_kb = rss_end - rss_start;
  EXPECT_LT(growth_kb, 2048 + (records > 200 ? (records - 200) / 4 : 0)) << growth_kb << " kB";
#endif
  std::printf("soak: %d s, %ld keys, %ld records at the end, resident memory %ld kB -> %ld kB\n", seconds, keys,
              records, rss_start, rss_end);
  std::filesystem::remove_all(dir);
}
}  // namespace
