// Stand-ins for dos.cpp, keyboard.cpp and headless.cpp until they exist.
#include <deque>
#include <algorithm>
#include "dos.h"
#include "keyboard.h"
#include "headless.h"
namespace { pc::crit_handler handler; std::deque<int> q; }
void pc::harderr(pc::crit_handler h) { handler = h; }
namespace pc { int raise_critical(int e, int ax) { return handler && handler(e, ax, 0, 0) == 1; } }
bool pc::kbd::take_esc() { auto it = std::find(q.begin(), q.end(), 27); if (it == q.end()) return false; q.erase(it); return true; }
void hl::reset(int, int) { handler = nullptr; q.clear(); }
void hl::key(int c) { q.push_back(c); }
int hl::keys_left() { return int(q.size()); }
