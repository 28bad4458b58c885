// The cheapest bytes that bring one row of the terminal to what video memory holds: a walk
// along the row in which each step skips unchanged cells, writes a cell, repeats one
// character (REP) or erases a blank run (ECH), each costed in bytes together with the
// colour change it needs. The sequences themselves come from ansi.cpp.
#include <algorithm>
#include <vector>

#include "platform/term/ansi.h"
#include "platform/machine/cp437.h"

namespace pc::ansi {

namespace {
constexpr int NEVER = 1 << 28;  // a state not reached

enum class step : unsigned char { none, skip, write, repeat, erase };

// How the walk reached a state: column p with the colours of attrs[k] set.
struct way {
  int cost = NEVER;
  int from_p = -1, from_k = -1;
  step how = step::none;
  int n = 0;      // cells repeated or erased
  int fancy = 0;  // repeats and erases on the way: of two ways that cost the same, the one
                  // with fewer wins, so that plain text stays plain
};

bool better(int cost, int fancy, const way &than) {
  return cost < than.cost || (cost == than.cost && fancy < than.fancy);
}

int glyph_len(const screen &s, wchar_t u) { return !s.utf8 ? 1 : utf8_len(static_cast<char32_t>(u)); }
// "\e[nb" repeats the last character n more times, "\e[nX" erases n cells; n 1 is left out.
int csi_len(int n) { return n == 1 ? 3 : 3 + digits(n); }
void put_csi(screen &s, int n, char final) {
  s.out += "\x1b[";
  if (n != 1) s.out += std::to_string(n);
  s.out += final;
}

void put_glyph(screen &s, wchar_t u) {
  if (!s.utf8) s.out += static_cast<char>(u & 0xFF);
  else put_utf8(s.out, static_cast<char32_t>(u));
}

// An erased cell keeps only the background set (bce) and a plain foreground: a blank in
// these colours looks the same erased or written. Bold and blink are not kept by every
// terminal's erase, so blanks in them are written.
bool erasable(const screen &s, int a) { return !(a & 0x80) && (s.bright || !(a & 0x08)); }

// One row's walk: the cells wanted, which differ from what is shown, the colours the walk
// can have set, and the cheapest way found to each state.
struct walk {
  screen &s;
  const std::uint16_t *row;
  const wchar_t *glyph;
  int y, cols;
  std::uint32_t *shown;
  std::uint32_t want[COLS]{};  // each cell by its look: attribute and glyph
  bool changed[COLS]{};
  int first = -1, last = -1;  // the first and last changed cell
  // For each column: the next changed one at or after it, the last changed one at or
  // before it, and how many cells from it on look the same as it.
  int next_changed[COLS + 1]{}, last_changed[COLS]{}, same_run[COLS]{};
  int index[SHIFTED * 2 + 1]{};  // attribute (with SHIFTED) + 1 -> k, its place in attrs
  std::vector<int> attrs{};  // the terminal's colours now, then those of the row's cells
  std::vector<int> sgr_len{};
  std::vector<way> at{};  // state (p, k) at p * K + k
  way done{};           // the row finished by an erase that leaves the cursor behind

  int K() const { return static_cast<int>(attrs.size()); }
  way &state(int p, int k) { return at[static_cast<std::size_t>(p * K() + k)]; }
  int k_of(int a) {
    if (index[a + 1] < 0) index[a + 1] = K(), attrs.push_back(a);
    return index[a + 1];
  }
  int colours(int k, int a) {  // bytes of the change from attrs[k] to a
    int &len = sgr_len[static_cast<std::size_t>(k * K() + index[a + 1])];
    if (len < 0) len = static_cast<int>(attr_change(s, attrs[static_cast<std::size_t>(k)], a).size());
    return len;
  }
  // The attribute cell x is written with: its colours, and the set its glyph is in.
  int attr_at(int x) const { return row[x] >> 8 | ((glyph[row[x] & 0xFF] & ACS) ? SHIFTED : 0); }
};

// Cells compare by what the terminal shows of them: character codes with the same glyph
// (the blanks 00h and 20h) look the same. False when nothing changed.
bool compare(walk &w) {
  auto look = [&](std::uint32_t c) {
    return c >= UNKNOWN ? ~0u : (c & 0xFF00) << 9 | static_cast<std::uint32_t>(w.glyph[c & 0xFF]);
  };
  for (int x = 0; x < w.cols; ++x) {
    w.want[x] = look(w.row[x]);
    w.changed[x] = look(w.shown[x]) != w.want[x];
    if (!w.changed[x]) w.shown[x] = w.row[x];
    if (w.changed[x] && w.first < 0) w.first = x;
    if (w.changed[x]) w.last = x;
  }
  w.next_changed[w.cols] = w.cols;
  for (int x = w.cols - 1; x >= 0; --x) {
    w.next_changed[x] = w.changed[x] ? x : w.next_changed[x + 1];
    w.same_run[x] = x + 1 < w.cols && w.want[x + 1] == w.want[x] ? w.same_run[x + 1] + 1 : 1;
  }
  for (int x = 0, l = -1; x < w.cols; ++x) w.last_changed[x] = l = w.changed[x] ? x : l;
  return w.first >= 0;
}

void reach(walk &w, way &to, int cost, int p, int k, step how, int n) {
  const int fancy = w.state(p, k).fancy + (how == step::repeat || how == step::erase);
  if (better(cost, fancy, to)) to = way{cost, p, k, how, n, fancy};
}

// Every step from column p, with the colours of each k set.
void steps_from(walk &w, int p) {
  const screen &s = w.s;
  const int a = w.attr_at(p), ka = w.index[a + 1];
  const wchar_t g = w.glyph[w.row[p] & 0xFF];
  const int gl = glyph_len(s, g), y = w.y;
  const int q_skip = w.next_changed[p];
  const int skip = w.changed[p] ? NEVER : cursor_move_len(p, y, q_skip, y);
  // A repeat is of an ASCII character only, unless the terminal repeats any (terminals such
  // as tmux repeat no other; a glyph of the line-drawing set is never repeated), and
  // leaves the cursor before the terminal's last column: emulators differ on whether a
  // repeat that ends there makes the wrap pending.
  const bool repeatable = g < 0x80 || (s.repeat_any && !(g & ACS));
  const int m = s.can_repeat && repeatable ? std::min(w.same_run[p], s.width - 2 - p) : 0;
  const int reps[2] = {m, m > 0 ? w.last_changed[p + m - 1] - p + 1 : 0};
  // An erase runs up to the last changed cell of the blank run, then the cursor moves on.
  const bool blank = s.can_erase && g == L' ' && erasable(s, a);
  const int n_erase = blank ? w.last_changed[p + w.same_run[p] - 1] - p + 1 : 0;
  const int q_erase = n_erase > 0 ? w.next_changed[p + n_erase] : w.cols;
  const int erase_move = q_erase > w.last ? 0 : cursor_move_len(p, y, q_erase, y);
  for (int k = 0; k < w.K(); ++k) {
    const int c = w.state(p, k).cost;
    if (c >= NEVER) continue;
    if (skip < NEVER) reach(w, w.state(q_skip, k), c + skip, p, k, step::skip, 0);
    reach(w, w.state(p + 1, ka), c + w.colours(k, a) + gl, p, k, step::write, 1);
    for (int n : reps)
      if (n >= 2) reach(w, w.state(p + n, ka), c + w.colours(k, a) + gl + csi_len(n - 1), p, k, step::repeat, n);
    if (n_erase > 0)
      reach(w, q_erase > w.last ? w.done : w.state(q_erase, ka), c + w.colours(k, a) + csi_len(n_erase) + erase_move,
            p, k, step::erase, n_erase);
  }
}

// Sends the steps that lead to end, in order, and marks their cells shown.
void send(walk &w, const way *end) {
  screen &s = w.s;
  std::vector<const way *> path;
  for (const way *e = end; e->how != step::none; e = &w.state(e->from_p, e->from_k)) path.push_back(e);
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const way &e = **it;
    const int p = e.from_p;
    if (e.how == step::skip) {
      move_to(s, w.next_changed[p], w.y);
      continue;
    }
    set_attr(s, w.attr_at(p));
    if (e.how == step::erase) {
      put_csi(s, e.n, 'X');
      const int q = w.next_changed[p + e.n];
      if (q <= w.last) move_to(s, q, w.y);
    } else {
      put_glyph(s, w.glyph[w.row[p] & 0xFF]);
      if (e.how == step::repeat) put_csi(s, e.n - 1, 'b');
      s.x = p + e.n < s.width ? p + e.n : -1;  // at the last column the wrap is pending
    }
    for (int x = p; x < p + e.n; ++x) w.shown[x] = w.row[x];
  }
}
}  // namespace

void draw_row(screen &s, const std::uint16_t *row, int y, int cols, const wchar_t *glyph) {
  const std::uint32_t *was = &s.shown[y * COLS];
  if (std::equal(row, row + cols, was)) return;  // most rows, most of the time
  walk w{s, row, glyph, y, cols, &s.shown[y * COLS]};
  if (!compare(w)) return;
  // The walk starts where the cursor is when it stands on the row before the first change,
  // else at the first change, after the move there.
  const bool on_row = s.y == y && s.x >= 0 && s.x <= w.first;
  const int p0 = on_row ? s.x : w.first;
  std::fill(std::begin(w.index), std::end(w.index), -1);
  w.k_of(s.attr);
  for (int x = p0; x <= w.last; ++x) w.k_of(w.attr_at(x));
  w.sgr_len.assign(static_cast<std::size_t>(w.K() * w.K()), -1);
  w.at.resize(static_cast<std::size_t>((cols + 1) * w.K()));
  w.state(p0, w.k_of(s.attr)).cost = on_row ? 0 : cursor_move_len(s.x, s.y, w.first, y);
  for (int p = p0; p <= w.last; ++p) steps_from(w, p);
  const way *end = &w.done;  // the cheapest end
  for (int p = w.last + 1; p <= cols; ++p)
    for (int k = 0; k < w.K(); ++k)
      if (better(w.state(p, k).cost, w.state(p, k).fancy, *end)) end = &w.state(p, k);
  if (!on_row) move_to(s, w.first, y);
  send(w, end);
  if (s.attr >= 0 && (s.attr & SHIFTED)) {  // each row ends in the terminal's own set
    s.out += s.rmacs;
    s.attr &= ~SHIFTED;
  }
}

}  // namespace pc::ansi
