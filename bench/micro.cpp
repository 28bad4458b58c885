// The in-process benchmarks on the headless machine: key comparison, the sorted insert
// walk, loading and saving a 1,000,000-record file, and drawing the list window.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dfile.h"
#include "headless.h"
#include "machine.h"
#include "rostra.h"

namespace {

constexpr long BIG = 1000000;

// The same people as the terminal benchmark: unique, sorted six-letter last names.
void make_record(char *r, long i) {
  char name[7] = "aaaaaa";
  for (int k = 5; k >= 0; --k, i /= 26) name[k] = static_cast<char>('a' + i % 26);
  name[0] = static_cast<char>(name[0] - 32);
  std::memcpy(r, record(name, "Anna").addr1("12 Main Street").addr2("Springfield IL").data(), RECLEN);
}

void fill_list(long n) {
  free_list();
  char r[RECLEN];
  for (long i = 0; i < n; ++i) {
    make_record(r, i * 2);
    qload(r);
  }
}

// The 120 MB file of the load and save benchmarks, removed when the run ends.
std::string big_file() {
  static temp_dir dir("rostra-bench");
  static std::string path;
  if (!path.empty()) return path;
  path = dir.file("people.dbf");
  std::FILE *f = std::fopen(path.c_str(), "wb");
  char r[RECLEN];
  for (long i = 0; i < BIG; ++i) {
    make_record(r, i);
    std::fwrite(r, RECLEN, 1, f);
  }
  std::fclose(f);
  return path;
}

void machine() {
  hl::reset();
  pc::frelease();
  qalloc_limit = -1;
  pc::console_open();
}

void qkeycomp_bench(benchmark::State &s) {
  char a[RECLEN], b[RECLEN];
  make_record(a, 123456);
  make_record(b, 123457);
  for (auto _ : s) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(qkeycomp(a, b));
  }
}
BENCHMARK(qkeycomp_bench)->Name("qkeycomp");

// The worst walk: a key that sorts just before the last of 1,000,000.
void qinsert_bench(benchmark::State &s) {
  machine();
  fill_list(BIG);
  for (auto _ : s) {
    addrrec *p = qalloc();
    make_record(p->lname, 2 * BIG - 3);
    qinsert(p);
    s.PauseTiming();
    qremove(p);
    s.ResumeTiming();
  }
  free_list();
}
BENCHMARK(qinsert_bench)->Name("qinsert_1M")->Unit(benchmark::kMillisecond);

void load_bench(benchmark::State &s) {
  const std::string path = big_file();
  machine();
  for (auto _ : s) {
    std::snprintf(database, sizeof database, "%s", path.c_str());
    dbase_load();
    s.PauseTiming();
    free_list();
    pc::frelease();
    s.ResumeTiming();
  }
}
BENCHMARK(load_bench)->Name("load_1M")->Unit(benchmark::kMillisecond);

void save_bench(benchmark::State &s) {
  const std::string path = big_file();
  machine();
  std::snprintf(database, sizeof database, "%s", path.c_str());
  dbase_load();
  load_fail_sw = 0;
  for (auto _ : s) {
    if (!save_to_disk()) s.SkipWithError("save failed");
  }
  free_list();
  pc::frelease();
}
BENCHMARK(save_bench)->Name("save_1M")->Unit(benchmark::kMillisecond);

void display_bench(benchmark::State &s) {
  machine();
  fill_list(100);
  CURR = DISP = HEAD;
  row = 7, col = 2;
  for (auto _ : s) display_14_rec();
  free_list();
}
BENCHMARK(display_bench)->Name("display_14_rec")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
