// Test support for in-process runs of the program on the headless machine.
#include "machine.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

run_result run_program(std::vector<std::string> args) {
  free_list();
  qalloc_limit = -1;
  std::strcpy(database, "rostra.dbf");
  std::vector<std::string> store{"rostra"};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  run_result r;
  try {
    rostra::main(static_cast<int>(store.size()), argv.data());
  } catch (const hl::exited &e) {
    r.exit_code = e.code;
  } catch (const hl::no_more_keys &) {
    r.out_of_keys = true;
  }
  return r;
}

void free_list() {
  for (addrrec *p = HEAD; p;) {
    addrrec *next = p->next;
    qfree(p);
    p = next;
  }
  HEAD = TAIL = CURR = DISP = PREV = nullptr;
}

static std::string field(const std::string &s, std::size_t width) {
  std::string f = s.substr(0, width);
  f.resize(width, ' ');
  return f;
}

std::string record(const std::string &lname, const std::string &fname, const std::string &phone,
                   const std::string &addr1, const std::string &addr2, const std::string &categ,
                   const std::string &addr3, const std::string &udate) {
  return field(lname, 10) + field(fname, 15) + field(categ, 3) + field(phone, 14) + field(addr1, 25) +
         field(addr2, 25) + field(addr3, 20) + field(udate, 8);
}

std::string list_bytes() {
  std::string s;
  for (addrrec *p = HEAD; p; p = p->next) s.append(p->lname, RECLEN);
  return s;
}

std::vector<std::string> list_names() {
  std::vector<std::string> v;
  for (addrrec *p = HEAD; p; p = p->next) {
    std::string s(p->lname, 10);
    s.erase(s.find_last_not_of(' ') + 1);
    v.push_back(s);
  }
  return v;
}

std::vector<int> screen_cells() {
  std::vector<int> v;
  for (int i = 0; i < pc::CELLS; ++i) v.push_back(pc::active_video()[i]);
  return v;
}

void scribble() {
  pc::console_open();
  pc::window(1, 1, 80, 25);
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      pc::textcolor(x % 16), pc::textbackground(y % 8);
      pc::gotoxy(x, y), pc::putch('A' + (x + y) % 26);
    }
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

temp_dir::temp_dir() {
  char tmpl[] = "/tmp/rostra-XXXXXX";
  path = mkdtemp(tmpl);
}

temp_dir::~temp_dir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}
