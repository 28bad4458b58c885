// Test support for in-process runs of the program on the headless machine.
#include "machine.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

// The store says and asks through the programs' value, as rostra::main installs it, from
// the start: tests call the store without running the program first.
[[maybe_unused]] static const bool installed = (install_store_ui(&screen_ui), true);

run_result run_program(std::vector<std::string> args) {
  free_list();
  // A limit or a file name set by an earlier test would otherwise carry over into this run.
  qalloc_limit = -1;
  std::strcpy(database, "rostra.dbf");
  std::vector<std::string> store{"rostra"};
  store.insert(store.end(), args.begin(), args.end());
  // The pointers lead into the strings of store, so they are taken only once store is complete;
  // the closing null is not counted in argc.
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
    // The link is read before qfree gives up the record that holds it.
    addrrec *next = p->next;
    qfree(p);
    p = next;
  }
  // With no pointer left to a freed record, a second call finds an empty list and does nothing.
  HEAD = TAIL = CURR = DISP = PREV = nullptr;
}

std::string list_bytes() {
  std::string s;
  // Copies on past lname: the stored record is the RECLEN bytes that begin there.
  for (addrrec *p = HEAD; p; p = p->next) s.append(p->lname, RECLEN);
  return s;
}

std::vector<std::string> list_names() {
  std::vector<std::string> v;
  for (addrrec *p = HEAD; p; p = p->next) {
    std::string s(p->lname, sizeof p->lname);
    // For an all-blank name npos + 1 wraps to 0, so the whole string goes.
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
      // Neighbouring cells differ: (1,1) gets C in colour 1 on 1, (2,1) gets D in 2 on 1.
      pc::textcolor(x % 16), pc::textbackground(y % 8);
      pc::gotoxy(x, y), pc::putch('A' + (x + y) % 26);
    }
}

void write_fallback_recover(const temp_dir &d, const std::string &name, const std::string &bytes) {
  char *real = realpath(d.path.c_str(), nullptr);
  std::string escaped;
  // Each slash of the resolved path is escaped, so /tmp/x/data.dbf becomes the single name
  // %2Ftmp%2Fx%2Fdata.dbf.
  for (char c : std::string(real) + "/" + name) escaped += c == '/' ? std::string("%2F") : std::string(1, c);
  free(real);
  mkdir(d.file("state").c_str(), 0700);
  mkdir(d.file("state/rostra").c_str(), 0700);
  write_file(d.file("state/rostra/" + escaped + ".recover"), bytes);
}
