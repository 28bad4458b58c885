// The terminal backend: opens the terminal through ncurses and gives it back, reads and
// decodes the terminal's key bytes, and waits for keys, ticks and signals. Showing video
// memory is termout.cpp's, the timer tick ticker.cpp's, the signals termsig.cpp's.
// Our headers come first: curses.h defines function-like macros (clear, timeout, ...).
#include "platform/term/ansi.h"
#include "platform/machine/backend_ops.h"
#include "platform/term/crash.h"
#include "platform/machine/bios.h"
#include "platform/machine/cp437.h"
#include "platform/machine/keyboard.h"
#include "platform/term/keydecode.h"
#include "platform/term/term.h"
#include "platform/machine/video.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
#include <vector>


namespace {

using namespace pc::term;
using steady = std::chrono::steady_clock;

// How long the bytes after a lone Esc may take before it is a key; the same wait, in
// anything else begun, marks the pause after which the decoder looks at the next read
// as a whole (keydecode.cpp says why).
constexpr int ESC_WAIT_MS = 25;
constexpr int INPUT_EVERY_MS = 20;     // how often busy work looks for typed keys

// The terminal could not be opened: the adapter check must fail. Outlives the state,
// which open() builds anew.
bool unusable = false;

// ---- input ----

void push_keys(const std::vector<int> &keys) {
  for (int k : keys) pc::kbd::push(k);
}

// Reads what the terminal has sent; EOF or EIO is a hang-up.
void read_input() {
  unsigned char buf[512];
  std::vector<int> keys;
  for (;;) {
    const ssize_t n = ::read(st.tty_in, buf, sizeof buf);
    if (n > 0) {
      st.decoder.feed(buf, static_cast<std::size_t>(n), keys);
      if (!st.own_tty_in || static_cast<std::size_t>(n) < sizeof buf) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    push_keys(keys);
    fatal_signal(SIGHUP);
  }
  push_keys(keys);
  if (st.decoder.pending())
    st.esc_deadline = steady::now() + std::chrono::milliseconds(ESC_WAIT_MS);
}

int ms_until(steady::time_point t) {
  const auto d = t - steady::now();
  if (d <= steady::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(d).count());
}

// No more bytes came in time: the decoder is told of the pause.
void expire_escape() {
  if (!st.decoder.pending() || ms_until(st.esc_deadline) != 0) return;
  std::vector<int> keys;
  st.decoder.expire(keys);
  push_keys(keys);
}

// One wait for anything: terminal bytes, the tick's wake-up, a signal, the end of an
// escape sequence's grace time, or timeout_ms (-1: none). Shows the result.
void pump(int timeout_ms) {
  if (st.decoder.pending()) {
    const int e = ms_until(st.esc_deadline);
    timeout_ms = timeout_ms < 0 ? e : std::min(timeout_ms, e);
  }
  pollfd fds[2] = {{st.tty_in, POLLIN, 0}, {wake_fd.load(), POLLIN, 0}};
  const int r = ::poll(fds, 2, timeout_ms);
  if (r > 0 && fds[1].revents) {
    std::uint64_t n;
    [[maybe_unused]] ssize_t got = ::read(fds[1].fd, &n, sizeof n);
  }
  handle_signals();
  if (r > 0 && fds[0].revents) read_input();
  expire_escape();
  flush();
}

// ---- opening and closing ----

// The terminal's character set is the locale's: UTF-8 when it says so, else its own
// single bytes (ncurses writes through the same character type).
void use_locale() {
  std::setlocale(LC_CTYPE, "");
  st.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Typed bytes of a terminal that is not UTF-8 are characters of the locale's set; a byte
// 80h-9Fh that the set leaves as a control (Latin-1) or without a character (the C
// locale) is the C1 control a terminal sends as a CSI or a string's introducer.
void single_byte_input() {
  int codes[128];
  for (int i = 0; i < 128; ++i) {
    const char b = static_cast<char>(0x80 + i);
    wchar_t wc = 0;
    std::mbstate_t ps{};
    const std::size_t n = std::mbrtowc(&wc, &b, 1, &ps);
    const int c = n == 1 ? pc::unicode_to_cp437(static_cast<char32_t>(wc)) : -1;
    const bool control = i < 32 && (n != 1 || (wc >= 0x80 && wc <= 0x9F));
    codes[i] = control ? pc::keydecoder::C1 : n != 1 ? -1 : c < 0 ? 255 : c;
  }
  st.decoder.single_byte(codes);
}

void open_input() {
  const char *name = ::ttyname(STDIN_FILENO);
  st.tty_in = name ? ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
  st.own_tty_in = st.tty_in >= 0;
  if (!st.own_tty_in) st.tty_in = STDIN_FILENO;  // read only after poll says there is data
}

// A fatal fault gives the terminal back with the strings that leave our modes (see
// termcaps::restore); a terminal without an alternate screen keeps nothing of the list.
void arm_crash_restore() {
  pc::crash::arm(st.have_tio ? &st.saved_tio : nullptr, st.caps.restore.data(), st.caps.restore.size());
}

}  // namespace

namespace pc::term {

state st;

void state::setup_screen() {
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
  mode = caps.colours ? 3 : 7;
  if (mode == 3) {
    start_color();
    wbkgdset(stdscr, ' ' | COLOR_PAIR(pair_for(7, 0)));
  }
  ans.bright = caps.bright;
  ans.can_scroll = caps.can_scroll;
  ans.can_erase = caps.can_erase;
  ans.can_repeat = caps.can_repeat;
  ans.can_index = caps.can_index;
  ans.can_insert_line = caps.can_insert_line;
  // A multiplexer (tmux, screen) between us and the terminal repeats only ASCII, whatever
  // the terminal type says.
  ans.repeat_any = caps.can_repeat && !std::getenv("TMUX") && !std::getenv("STY");
  for (const auto &[seq, code] : caps.keys) decoder.add(seq, code);
}

// Out of our modes: plain colours, the cursor shown in the terminal's own style, keypad
// transmit off, the alternate screen left and the terminal's settings as they were.
void give_back() {
  pc::holding hold(out_lock);
  if (!st.ours) return;
  st.ours = false;
  if (st.caps.direct) {  // plain colours, the cursor where ncurses last left it, and shown
    const std::string back = "\x1b[0m\x1b[H" + st.caps.cnorm;
    write_all(STDOUT_FILENO, back.data(), back.size());
  }
  if (st.ss_sent && !st.caps.se.empty()) putp(st.caps.se.c_str());
  st.ss_sent = false;
  keypad(stdscr, FALSE);
  curs_set(1);
  endwin();
  if (st.have_tio) tcsetattr(STDIN_FILENO, TCSADRAIN, &st.saved_tio);
}

// ncurses' next update takes its modes again (raw input, the alternate screen); keypad
// transmit is ours to ask for. Then everything is drawn: the terminal's content is
// whatever the shell or another program left.
void take_again() {
  pc::holding hold(out_lock);
  if (st.ours) return;
  werase(stdscr);
  wnoutrefresh(stdscr);
  doupdate();
  keypad(stdscr, TRUE);
  st.ours = true;
  repaint_locked();
}

// SIGTERM, SIGHUP, SIGQUIT, SIGINT from outside, or the terminal gone: the program keeps
// the user's changes and leaves its way, then the terminal is given back and the program
// ends. Later signals and the busy points of the hang-up routine act on nothing more.
void fatal_signal(int sig) {
  st.ending = true;
  mark_busy();
  pc::run_hangup();
  ops::terminate(128 + sig);
}

}  // namespace pc::term

namespace pc::term::ops {

namespace {
// The ncurses screen on the terminal, with its capabilities; false, with the signals given
// back, when there is none or it cannot place text.
bool take_terminal() REQUIRES(out_lock) {
  install_signals();  // first, so that ncurses installs no handlers of its own
  st.scr = newterm(nullptr, stdout, stdin);
  if (st.scr) st.caps = read_termcaps();
  if (st.scr && !st.caps.addressable) {  // a screen it cannot place text on is no screen
    endwin();
    delscreen(st.scr);
    st.scr = nullptr;
  }
  if (!st.scr) {
    unusable = true;
    restore_signals();
    return false;
  }
  reassert_signals();
  return true;
}

// The screen set up at the terminal's size with the cursor's start shape, and cleared.
void first_frame() REQUIRES(out_lock) {
  st.setup_screen();
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resize_term(ws.ws_row, ws.ws_col);
  st.wide_enough = ::LINES >= ROWS && ::COLS >= pc::COLS;
  build_glyphs();
  select_video(st.mode);
  cursor_shape(6, 7);
  st.open_sw = true;
  werase(stdscr);
  forget_shown();
  if (st.caps.direct) {  // ncurses sends what it holds back and clears; from here on cells are ours
    wnoutrefresh(stdscr);
    doupdate();
    pc::ansi::forget(st.ans);
  }
  st.ours = true;
}

// Builds the state afresh and takes the terminal; false when it cannot be used. Nothing
// else runs yet, but the output's state is written under its lock all the same.
bool open_screen() REQUIRES(out_lock) {
  st = state{};
  use_locale();
  if (!st.utf8) single_byte_input();
  st.have_tio = tcgetattr(STDIN_FILENO, &st.saved_tio) == 0;
  wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  open_input();
  if (!take_terminal()) return false;
  first_frame();
  return true;
}
}  // namespace

void open() {
  if (st.open_sw || unusable) return;
  {
    pc::holding hold(out_lock);
    if (!open_screen()) return;
  }
  arm_crash_restore();
  start_ticker();
}

// The signal handlers stay: a Ctrl-C or Ctrl-Z typed once the terminal is back (it then
// makes signals of them again) only sets a flag while the program ends.
void close() {
  if (!st.open_sw) return;
  st.open_sw = false;
  stop_ticker();
  final_flush();
  crash::disarm();
  give_back();
  delscreen(st.scr);
  st.scr = nullptr;
  if (st.own_tty_in) ::close(st.tty_in);
  st.tty_in = -1;
  st.own_tty_in = false;
  const int fd = wake_fd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

void wait(int timeout_ms) {
  if (st.tty_in < 0) st.tty_in = STDIN_FILENO;  // before open: keys from standard input
  if (st.open_sw) first_tick();
  mark_waiting();
  flush();
  const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  while (kbd::empty()) {
    const int left = timeout_ms < 0 ? -1 : ms_until(deadline);
    if (left == 0) break;
    pump(left);
  }
  mark_busy();
}

// Never ends early for a key: keys go into the queue, and the display keeps up.
void delay(unsigned ms) {
  const auto deadline = steady::now() + std::chrono::milliseconds(ms);
  if (!st.open_sw) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    timespec t{static_cast<time_t>(ns.count() / 1000000000LL),
               static_cast<long>(ns.count() % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
    return;
  }
  mark_waiting();
  flush();
  for (int left; (left = ms_until(deadline)) > 0;) pump(left);
  mark_busy();
}

// Long work calls this now and then (between the blocks of a load or a save, in a print
// job's waits): a hang-up or termination ends the program here, a stop gives the
// terminal back, and the keys typed meanwhile are taken in order. The tick thread shows
// the screen meanwhile.
void busy() {
  if (!st.open_sw || st.ending) return;
  handle_signals();
  const auto now = steady::now();
  if (now < st.next_input_look) return;
  st.next_input_look = now + std::chrono::milliseconds(INPUT_EVERY_MS);
  pollfd p{st.tty_in, POLLIN, 0};
  if (::poll(&p, 1, 0) > 0) read_input();
  expire_escape();
}

void bell() {
  if (!st.open_sw) return write_all(STDOUT_FILENO, "\a", 1);
  pc::holding hold(out_lock);  // the tick thread may be showing the screen
  if (st.ours) beep();
}

// Mode 3 with colours, 7 without; 80 columns only for a terminal of at least 80 x 25.
void video_mode(int *m, int *cols) {
  if (st.open_sw) {
    *m = st.mode;
    *cols = st.wide_enough ? 80 : 40;
    return;
  }
  winsize ws{};
  const bool big = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= pc::COLS &&
                   ws.ws_row >= ROWS;
  *m = 3;
  *cols = big && !unusable ? 80 : 40;
}

void write_plain(const char *s, std::size_t n) { write_all(STDOUT_FILENO, s, n); }
void write_error(const char *s, std::size_t n) { write_all(STDERR_FILENO, s, n); }

void terminate(int code) {
  close();
  std::exit(code);
}

}  // namespace pc::term::ops

namespace pc::term {

const backend_ops terminal_backend = {
    .open = ops::open,
    .close = ops::close,
    .wait = ops::wait,
    .delay = ops::delay,
    .busy = ops::busy,
    .bell = ops::bell,
    .video_mode = ops::video_mode,
    .cursor_shape = ops::cursor_shape,
    .bios_ticks = ops::bios_ticks,
    .tick_plan_changed = ops::tick_plan_changed,
    .write_plain = ops::write_plain,
    .write_error = ops::write_error,
    .terminate = ops::terminate,
};

}  // namespace pc::term
