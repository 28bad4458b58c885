// The terminal backend: shows video memory through ncurses, reads and decodes the
// terminal's key bytes, runs the timer tick thread and turns signals into events. Every
// byte the terminal receives is written by the main thread; the tick thread only runs the
// tick routine and wakes the main thread.
// Our headers come first: curses.h defines function-like macros (clear, timeout, ...).
#include "ansi.h"
#include "backend.h"
#include "crash.h"
#include "bios.h"
#include "cp437.h"
#include "keyboard.h"
#include "keydecode.h"
#include "video.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>


namespace {

using steady = std::chrono::steady_clock;

constexpr int ESC_WAIT_MS = 25;        // how long the rest of an escape sequence may take
using pc::ansi::UNKNOWN;

// Display state; main thread only.
bool open_sw = false;
bool unusable = false;  // the terminal could not be opened: the adapter check must fail
SCREEN *scr = nullptr;
termios saved_tio{};
bool have_tio = false;
int tty_in = -1;        // our own non-blocking descriptor of the terminal
bool own_tty_in = false;
int mode = 3;           // 3 with colours, 7 without
bool wide_enough = true;  // at least 80 x 25 when the display was opened
bool bright_colours = false;  // 16 colours: foreground 8-15 as colours, not bold
short pairs[16][8];     // colour pair of (foreground, background); 0: not yet allocated
int next_pair = 1;
wchar_t glyph[256];
std::uint32_t shown[pc::CELLS];

// The direct path: on ANSI colour terminals that keep a pending wrap (xterm, linux, ...)
// the cells go out as our own escape sequences (ansi.cpp), in one write a flush. ncurses'
// update resets the colours at the end of each update and sets them again at the next,
// which made every clock update cost a few dozen bytes. Other terminals go through ncurses.
bool direct = false;
pc::ansi::screen ans;
bool first_wait = true;   // the first wait after open asks the tick to run at once

// Cursor: wanted from the last shape call, and what the terminal was last given.
int shape_start = 6, shape_end = 7;
int shown_vis = -1, shown_block = -1, shown_x = -1, shown_y = -1;
const char *cap_ss = nullptr, *cap_se = nullptr;
bool ss_sent = false;

pc::keydecoder decoder;
steady::time_point esc_deadline;

// Wake-up channel: the tick thread and the signal handlers write, the wait polls.
int wake_fd = -1;
int kick_fd = -1;  // the main thread asks the tick thread for one tick now, or to stop
volatile std::sig_atomic_t got_winch = 0, got_fatal = 0;
std::thread ticker;
std::atomic<bool> ticking{false};

const int HANDLED[] = {SIGWINCH, SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGPIPE};
struct sigaction old_action[sizeof HANDLED / sizeof HANDLED[0]];

void wake() {
  const std::uint64_t one = 1;
  if (wake_fd >= 0) {
    [[maybe_unused]] const ssize_t r = ::write(wake_fd, &one, sizeof one);
  }
}

extern "C" void on_signal(int sig) {
  const int saved = errno;
  if (sig == SIGWINCH) got_winch = 1;
  else got_fatal = sig;
  wake();
  errno = saved;
}

void write_all(int fd, const char *s, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::write(fd, s, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    s += r;
    n -= static_cast<std::size_t>(r);
  }
}

// ---- the tick ----

// Sleeps until the monotonic time at_ns; true when woken early through kick_fd.
bool sleep_until(long long at_ns) {
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left = at_ns - (now.tv_sec * 1000000000LL + now.tv_nsec);
    if (left <= 0) return false;
    const timespec t{static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
    pollfd p{kick_fd, POLLIN, 0};
    if (::ppoll(&p, 1, &t, nullptr) > 0) {
      std::uint64_t n;
      [[maybe_unused]] const ssize_t r = ::read(kick_fd, &n, sizeof n);
      return true;
    }
  }
}

void kick() {
  const std::uint64_t one = 1;
  if (kick_fd >= 0) {
    [[maybe_unused]] const ssize_t r = ::write(kick_fd, &one, sizeof one);
  }
}

// 18.2 times a second on an absolute schedule: tick k is due k * 86400 s / 1,573,040
// after the start, so rounding never adds up. After a stall (the process was stopped)
// the schedule skips ahead instead of firing the missed ticks in a burst.
void tick_loop() {
  constexpr long long DAY_NS = 86400LL * 1000000000LL;
  constexpr long long Q = DAY_NS / pc::TICKS_PER_DAY, R = DAY_NS % pc::TICKS_PER_DAY;
  auto due = [](long long k) { return k * Q + k * R / pc::TICKS_PER_DAY; };
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const long long start_ns = start.tv_sec * 1000000000LL + start.tv_nsec;
  for (long long k = 1; ticking.load(std::memory_order_relaxed); ++k) {
    const long long at = start_ns + due(k);
    const bool kicked = sleep_until(at);
    if (!ticking.load(std::memory_order_relaxed)) break;
    pc::run_tick();
    if (pc::video_take_changed()) wake();
    if (kicked) {  // an extra tick: the scheduled one is still due
      --k;
      continue;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long late = now.tv_sec * 1000000000LL + now.tv_nsec - start_ns - due(k + 1);
    if (late > 0) k += late / Q;
  }
}

// The tick thread takes no signals: they all go to the main thread's wait.
void start_ticker() {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  ticking.store(true);
  ticker = std::thread(tick_loop);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void stop_ticker() {
  ticking.store(false);
  kick();
  if (ticker.joinable()) ticker.join();
}

// The first screen comes with the time on it: the tick runs once as the program first
// waits instead of up to a tick later.
void first_tick() {
  if (!first_wait) return;
  first_wait = false;
  kick();
}

// ---- showing video memory ----

using pc::ansi::cga_to_ansi;

// Pairs are made as attributes first appear. Pair 0 (the terminal's own colours) is
// never used, so black stays black.
short pair_for(int fg, int bg) {
  short &p = pairs[fg][bg];
  if (p) return p;
  if (next_pair < COLOR_PAIRS && next_pair <= 0x7FFF) {
    const int f = bright_colours ? cga_to_ansi(fg & 7) + (fg & 8) : cga_to_ansi(fg & 7);
    init_pair(static_cast<short>(next_pair), static_cast<short>(f),
              static_cast<short>(cga_to_ansi(bg)));
    return p = static_cast<short>(next_pair++);
  }
  for (auto &row : pairs)  // out of pairs (8-colour terminals): same background
    if (row[bg]) return row[bg];
  return 1;
}

cchar_t make_cell(std::uint16_t v) {
  const int ch = v & 0xFF, a = v >> 8;
  const int fg = a & 0x0F, bg = (a >> 4) & 7;
  attr_t at = (a & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  wchar_t wc[2] = {glyph[ch], 0};
  if (mode == 7) {  // as a monochrome adapter shows it
    if (fg & 8) at |= A_BOLD;
    if (bg) at |= A_REVERSE;
    else if ((fg & 7) == 0) { wc[0] = L' '; at = A_NORMAL; }
    else if ((fg & 7) == 1) at |= A_UNDERLINE;
  } else {
    if (!bright_colours && (fg & 8)) at |= A_BOLD;
    pair = pair_for(bright_colours ? fg : fg & 7, bg);
  }
  cchar_t cc{};
  setcchar(&cc, wc, at, pair, nullptr);
  return cc;
}

void build_glyphs() {
  for (int c = 0; c < 256; ++c) {
    const char32_t u = pc::cp437_to_unicode(static_cast<unsigned char>(c));
    glyph[c] = ::wcwidth(static_cast<wchar_t>(u)) == 1 ? static_cast<wchar_t>(u) : L'?';
  }
}

void forget_shown() {
  std::fill(std::begin(shown), std::end(shown), UNKNOWN);
  pc::ansi::forget(ans);
}

void apply_cursor_shape(bool vis, bool block) {
  if (vis && cap_ss && (shown_vis != 1 || shown_block != block)) {
    putp(tiparm(cap_ss, block ? 1 : 3));  // blinking block / blinking underline
    ss_sent = true;
  }
}

// The cursor the console asks for: where, whether it shows, and its shape.
struct cursor_want {
  int x = 1, y = 1;
  bool vis = false, block = false;
};

cursor_want wanted_cursor() {
  cursor_want c;
  pc::console_cursor(&c.x, &c.y);
  c.vis = !(shape_start & 0x20) && c.x <= ::COLS && c.y <= ::LINES;
  c.block = shape_start < shape_end - 1;
  return c;
}

bool cursor_as_shown(const cursor_want &c) {
  return c.vis == (shown_vis == 1) && (!c.vis || (c.block == (shown_block == 1) && c.x == shown_x && c.y == shown_y));
}

// After the cells went out: a cursor that comes into view is made visible, in the "very
// visible" form for a block where the terminal cannot set its shape. True when curses
// sent something of its own.
bool show_cursor(const cursor_want &c) {
  bool sent = false;
  if (c.vis && (shown_vis != 1 || (!cap_ss && shown_block != c.block))) {
    const int want = !cap_ss && c.block ? 2 : 1;
    if (curs_set(want) == ERR && want == 2) curs_set(1);
    sent = true;
  }
  shown_vis = c.vis;
  shown_block = c.block;
  shown_x = c.x;
  shown_y = c.y;
  return sent;
}

// Copies the cells that differ from what the terminal shows into ncurses' screen and
// lets ncurses send them; sends nothing when nothing changed.
void flush_curses() {
  const pc::vcell *v = pc::active_video();
  const int rows = std::min(::LINES, pc::ROWS), cols = std::min(::COLS, pc::COLS);
  bool changed = false;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const int i = y * pc::COLS + x;
      const std::uint16_t c = v[i];
      if (shown[i] == c) continue;
      shown[i] = c;
      const cchar_t cc = make_cell(c);
      mvwadd_wchnstr(stdscr, y, x, &cc, 1);
      changed = true;
    }
  const cursor_want c = wanted_cursor();
  if (!changed && cursor_as_shown(c)) return;
  if (!c.vis && shown_vis != 0) curs_set(0);
  apply_cursor_shape(c.vis, c.block);
  leaveok(stdscr, c.vis ? FALSE : TRUE);
  if (c.vis) wmove(stdscr, c.y - 1, c.x - 1);
  wnoutrefresh(stdscr);
  doupdate();
  show_cursor(c);
}

// The same through the direct output: cells, cursor shape and place in one write.
void flush() {
  if (!open_sw) return;
  if (!direct) return flush_curses();
  const pc::vcell *v = pc::active_video();
  const int rows = std::min(::LINES, pc::ROWS), cols = std::min(::COLS, pc::COLS);
  ans.out.clear();
  ans.width = ::COLS;
  const bool changed = pc::ansi::draw(ans, v, rows, cols, glyph);
  const cursor_want c = wanted_cursor();
  if (!changed && cursor_as_shown(c)) return;
  if (!c.vis && shown_vis != 0) {  // hidden before anything is drawn
    curs_set(0);
    ans.attr = -1;  // ncurses may have sent colours of its own
  }
  if (c.vis && cap_ss && (shown_vis != 1 || shown_block != c.block)) {
    ans.out += tiparm(cap_ss, c.block ? 1 : 3);  // blinking block / blinking underline
    ss_sent = true;
  }
  if (c.vis) pc::ansi::move_to(ans, c.x - 1, c.y - 1);
  write_all(STDOUT_FILENO, ans.out.data(), ans.out.size());
  if (show_cursor(c)) ans.attr = -1;
}

// After a resize or at the start: ncurses takes the terminal's size, and everything is
// drawn afresh from video memory.
void repaint_all() {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != ::LINES || ws.ws_col != ::COLS))
    resize_term(ws.ws_row, ws.ws_col);
  werase(stdscr);
  clearok(curscr, TRUE);
  forget_shown();
  if (direct) {  // cleared in the colours of an empty cell, 07h
    static const char clear[] = "\x1b[0;37;40m\x1b[H\x1b[2J";
    write_all(STDOUT_FILENO, clear, sizeof clear - 1);
    ans.x = ans.y = 0;
    ans.attr = 0x07;
  }
  shown_vis = -1;
  flush();
}

// ---- input ----

void load_key_strings() {
  const struct { const char *cap; int code; } caps[] = {
      {"kf1", 315}, {"kf2", 316}, {"kf3", 317}, {"kf4", 318}, {"kf5", 319},
      {"kf6", 320}, {"kf7", 321}, {"kf8", 322}, {"kf9", 323}, {"kf10", 324},
      {"khome", pc::key::HOME}, {"kend", pc::key::END}, {"kcuu1", pc::key::UP},
      {"kcud1", pc::key::DOWN}, {"kcub1", pc::key::LEFT}, {"kcuf1", pc::key::RIGHT},
      {"kpp", pc::key::PGUP}, {"knp", pc::key::PGDN}, {"kich1", pc::key::INS},
      {"kdch1", pc::key::DEL}, {"kbs", 8}, {"kent", 13}};
  for (const auto &c : caps) {
    const char *s = tigetstr(c.cap);
    if (s && s != reinterpret_cast<char *>(-1)) decoder.add(s, c.code);
  }
}

[[noreturn]] void fatal_signal(int sig);

void push_keys(const std::vector<int> &keys) {
  for (int k : keys) pc::kbd::push(k);
}

// Reads what the terminal has sent; EOF or EIO is a hang-up.
void read_input() {
  unsigned char buf[512];
  std::vector<int> keys;
  for (;;) {
    const ssize_t n = ::read(tty_in, buf, sizeof buf);
    if (n > 0) {
      decoder.feed(buf, static_cast<std::size_t>(n), keys);
      if (!own_tty_in || static_cast<std::size_t>(n) < sizeof buf) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    push_keys(keys);
    fatal_signal(SIGHUP);
  }
  push_keys(keys);
  if (decoder.pending()) esc_deadline = steady::now() + std::chrono::milliseconds(ESC_WAIT_MS);
}

void handle_signals() {
  if (got_fatal) fatal_signal(got_fatal);
  if (got_winch) {
    got_winch = 0;
    if (open_sw) repaint_all();
  }
}

int ms_until(steady::time_point t) {
  const auto d = t - steady::now();
  if (d <= steady::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(d).count());
}

// One wait for anything: terminal bytes, the tick's wake-up, a signal, the end of an
// escape sequence's grace time, or timeout_ms (-1: none). Shows the result.
void pump(int timeout_ms) {
  if (decoder.pending()) {
    const int e = ms_until(esc_deadline);
    timeout_ms = timeout_ms < 0 ? e : std::min(timeout_ms, e);
  }
  pollfd fds[2] = {{tty_in, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const int r = ::poll(fds, 2, timeout_ms);
  if (r > 0 && fds[1].revents) {
    std::uint64_t n;
    [[maybe_unused]] ssize_t got = ::read(wake_fd, &n, sizeof n);
  }
  handle_signals();
  if (r > 0 && fds[0].revents) read_input();
  if (decoder.pending() && ms_until(esc_deadline) == 0) {
    std::vector<int> keys;
    decoder.expire(keys);
    push_keys(keys);
  }
  flush();
}

// ---- opening and closing ----

void install_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < sizeof HANDLED / sizeof HANDLED[0]; ++i) {
    struct sigaction mine = sa;
    if (HANDLED[i] == SIGPIPE) mine.sa_handler = SIG_IGN;
    sigaction(HANDLED[i], &mine, &old_action[i]);
  }
}

void restore_signals() {
  for (std::size_t i = 0; i < sizeof HANDLED / sizeof HANDLED[0]; ++i)
    sigaction(HANDLED[i], &old_action[i], nullptr);
}

// ncurses writes UTF-8 only under a UTF-8 character type.
void use_utf8() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

void open_input() {
  const char *name = ::ttyname(STDIN_FILENO);
  tty_in = name ? ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
  own_tty_in = tty_in >= 0;
  if (!own_tty_in) tty_in = STDIN_FILENO;  // read only after poll says there is data
}

// True when the terminal's capability, given p, is the ANSI sequence the direct path sends.
bool ansi_cap(const char *cap, int p, const char *want) {
  const char *c = tigetstr(cap);
  if (!c || c == reinterpret_cast<char *>(-1)) return false;
  const char *got = std::strcmp(cap, "csr") == 0 ? tiparm(c, p, p) : tiparm(c, p);
  return got && std::strcmp(got, want) == 0;
}

void setup_screen() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);  // keypad transmit mode (smkx); bytes are still read by us
  idlok(stdscr, TRUE);
  typeahead(-1);
  termios t{};  // eight-bit input for UTF-8, without ncurses' meta-mode strings
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    def_prog_mode();
  }
  mode = has_colors() ? 3 : 7;
  if (mode == 3) {
    start_color();
    bright_colours = COLORS >= 16;
    std::memset(pairs, 0, sizeof pairs);
    next_pair = 1;
    wbkgdset(stdscr, ' ' | COLOR_PAIR(pair_for(7, 0)));
  }
  direct = mode == 3 && tigetflag("xenl") > 0 && ansi_cap("setaf", 1, "\x1b[31m") &&
           ansi_cap("setab", 1, "\x1b[41m") && (!bright_colours || ansi_cap("setaf", 9, "\x1b[91m"));
  ans.bright = bright_colours;
  ans.can_scroll = direct && ansi_cap("csr", 0, "\x1b[1;1r") && ansi_cap("indn", 1, "\x1b[1S") &&
               ansi_cap("rin", 1, "\x1b[1T");
  // Blank runs erased in the colour set, and a run of one character repeated, where the
  // terminal says it has them in the form we send.
  ans.can_erase = direct && tigetflag("bce") > 0 && ansi_cap("ech", 5, "\x1b[5X");
  const char *rep = tigetstr("rep");
  const char *rep5 = rep && rep != reinterpret_cast<char *>(-1) ? tiparm(rep, 'x', 5) : nullptr;
  ans.can_repeat = direct && rep5 && std::strcmp(rep5, "x\x1b[4b") == 0;
  const char *ss = tigetstr("Ss"), *se = tigetstr("Se");
  cap_ss = ss && ss != reinterpret_cast<char *>(-1) ? ss : nullptr;
  cap_se = se && se != reinterpret_cast<char *>(-1) ? se : nullptr;
  ss_sent = false;
  load_key_strings();
}

// A fatal fault gives the terminal back with the strings that leave our modes: keypad
// transmit, cursor style, hidden cursor, attributes, the alternate screen.
void arm_crash_restore() {
  std::string restore;
  for (const char *cap : {"rmkx", "Se", "cnorm", "sgr0", "rmcup"}) {
    const char *s = tigetstr(cap);
    if (s && s != reinterpret_cast<char *>(-1)) restore += s;
  }
  pc::crash::arm(have_tio ? &saved_tio : nullptr, restore.data(), restore.size());
}

}  // namespace

namespace pc::backend {

void open() {
  if (open_sw || unusable) return;
  use_utf8();
  have_tio = tcgetattr(STDIN_FILENO, &saved_tio) == 0;
  wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  kick_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  open_input();
  install_signals();  // first, so that ncurses installs no handlers of its own
  scr = newterm(nullptr, stdout, stdin);
  if (!scr) {
    unusable = true;
    restore_signals();
    return;
  }
  setup_screen();
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resize_term(ws.ws_row, ws.ws_col);
  wide_enough = ::LINES >= ROWS && ::COLS >= pc::COLS;
  build_glyphs();
  select_video(mode);
  shape_start = 6, shape_end = 7;
  shown_vis = shown_block = shown_x = shown_y = -1;
  open_sw = true;
  werase(stdscr);
  forget_shown();
  if (direct) {  // ncurses sends what it holds back and clears; from here on cells are ours
    wnoutrefresh(stdscr);
    doupdate();
    pc::ansi::forget(ans);
  }
  first_wait = true;
  arm_crash_restore();
  start_ticker();
}

void close() {
  if (!open_sw) return;
  open_sw = false;
  stop_ticker();
  crash::disarm();
  if (direct) {  // plain colours, and the cursor where ncurses last left it
    static const char home[] = "\x1b[0m\x1b[H";
    write_all(STDOUT_FILENO, home, sizeof home - 1);
  }
  if (ss_sent && cap_se) putp(cap_se);
  keypad(stdscr, FALSE);
  curs_set(1);
  endwin();
  delscreen(scr);
  scr = nullptr;
  if (have_tio) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_tio);
  restore_signals();
  if (own_tty_in) ::close(tty_in);
  tty_in = -1;
  own_tty_in = false;
  if (wake_fd >= 0) ::close(wake_fd);
  wake_fd = -1;
  if (kick_fd >= 0) ::close(kick_fd);
  kick_fd = -1;
}

void wait(int timeout_ms) {
  if (tty_in < 0) tty_in = STDIN_FILENO;  // before open: keys from standard input
  if (open_sw) first_tick();
  flush();
  const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  while (kbd::empty()) {
    const int left = timeout_ms < 0 ? -1 : ms_until(deadline);
    if (left == 0) return;
    pump(left);
  }
}

// Never ends early for a key: keys go into the queue, and the display keeps up.
void delay(unsigned ms) {
  const auto deadline = steady::now() + std::chrono::milliseconds(ms);
  if (!open_sw) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    timespec t{static_cast<time_t>(ns.count() / 1000000000LL),
               static_cast<long>(ns.count() % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
    return;
  }
  flush();
  for (int left; (left = ms_until(deadline)) > 0;) pump(left);
}

void bell() {
  if (open_sw) beep();
  else write_all(STDOUT_FILENO, "\a", 1);
}

// Mode 3 with colours, 7 without; 80 columns only for a terminal of at least 80 x 25.
void video_mode(int *m, int *cols) {
  if (open_sw) {
    *m = mode;
    *cols = wide_enough ? 80 : 40;
    return;
  }
  winsize ws{};
  const bool big = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= pc::COLS &&
                   ws.ws_row >= ROWS;
  *m = 3;
  *cols = big && !unusable ? 80 : 40;
}

void cursor_shape(int start, int end) {
  shape_start = start;
  shape_end = end;
}

// Ticks since local midnight from the wall clock; safe on any thread.
long bios_ticks() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm lt{};
  localtime_r(&ts.tv_sec, &lt);
  const long long sec = lt.tm_hour * 3600LL + lt.tm_min * 60LL + std::min(lt.tm_sec, 59);
  const long long t =
      (sec * TICKS_PER_DAY + ts.tv_nsec * static_cast<long long>(TICKS_PER_DAY) / 1000000000LL) /
      86400LL;
  return static_cast<long>(std::min<long long>(t, TICKS_PER_DAY - 1));
}

void write_plain(const char *s, std::size_t n) { write_all(STDOUT_FILENO, s, n); }
void write_error(const char *s, std::size_t n) { write_all(STDERR_FILENO, s, n); }

void terminate(int code) {
  close();
  std::exit(code);
}

}  // namespace pc::backend

namespace {

// SIGTERM, SIGHUP, SIGQUIT, SIGINT from outside, or the terminal gone: the program keeps
// the user's changes, then the terminal is given back and the program ends.
void fatal_signal(int sig) {
  pc::run_hangup();
  pc::backend::terminate(128 + sig);
}

}  // namespace
