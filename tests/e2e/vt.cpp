// End-to-end harness: a program in a pseudo-terminal, its output through libvterm, keys
// from the terminal's terminfo entry, and the state the program leaves the terminal in.
#include "vt.h"

#include <vterm.h>  // before term.h, whose macros (bell, ...) clash with its names

#include <curses.h>
#include <term.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

// curses.h's function-like macros would clash with names used here.
#undef timeout
#undef clear

namespace vt {
namespace {

long long now_ms() {
  using namespace std::chrono;
  // The steady clock never jumps when the system time is set, so deadlines built from these values
  // hold.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Swaps bits 0 and 2, since ANSI counts red as 1 and blue as 4 while CGA has them the other way
// round. ANSI 3 (yellow) becomes 4 | 2 = 6; green, bit 1, stays where it is.
int ansi_to_cga(int c) { return (c & 1) << 2 | (c & 2) | (c & 4) >> 2; }

int colour(const VTermColor &c, bool fg) {
  // Default is tested first because libvterm marks it with a flag beside the colour's type, so a
  // default colour could otherwise pass for an indexed one.
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx > 15) return -2;  // not a CGA colour
  const int i = c.indexed.idx;
  // Bit 8, brightness, means the same in both orders and is kept: index 9 gives 8 | 4 = 12.
  return (i & 8) | ansi_to_cga(i & 7);
}

// Appends one code point in one to four bytes. U+2500, for example, takes the three-byte branch
// and becomes E2 94 80.
void utf8(std::string &s, char32_t u) {
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | u >> 6);
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    s += static_cast<char>(0xE0 | u >> 12);
    s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | u >> 18);
    s += static_cast<char>(0x80 | (u >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// The key strings of a terminal type, from its terminfo entry.
const std::map<std::string, std::string> &key_strings(const std::string &term) {
  // Each terminal type is looked up once. A std::map does not move its entries, so a returned
  // reference stays valid when other types are added.
  static std::map<std::string, std::map<std::string, std::string>> cache;
  auto it = cache.find(term);
  if (it != cache.end()) return it->second;
  auto &keys = cache[term];
  const int devnull = ::open("/dev/null", O_WRONLY);
  int err = 0;
  if (setupterm(term.c_str(), devnull, &err) != OK) {
    ::close(devnull);
    throw std::runtime_error("no terminfo entry for " + term);
  }
  const struct { const char *name, *cap; } caps[] = {
      {"F1", "kf1"}, {"F2", "kf2"}, {"F3", "kf3"}, {"F4", "kf4"}, {"F5", "kf5"},
      {"F6", "kf6"}, {"F7", "kf7"}, {"F8", "kf8"}, {"F9", "kf9"}, {"F10", "kf10"},
      {"Home", "khome"}, {"End", "kend"}, {"Up", "kcuu1"}, {"Down", "kcud1"},
      {"Left", "kcub1"}, {"Right", "kcuf1"}, {"PgUp", "kpp"}, {"PgDn", "knp"},
      {"Ins", "kich1"}, {"Del", "kdch1"}, {"Backspace", "kbs"}};
  for (const auto &c : caps) {
    const char *s = tigetstr(c.cap);
    // tigetstr gives null for a capability the entry lacks and -1 for a name that is no string
    // capability. Such keys stay out of the map, and session::key throws for them.
    if (s && s != reinterpret_cast<char *>(-1)) keys[c.name] = s;
  }
  // The strings belong to the terminal entry freed here, so the loop above has already copied
  // them.
  del_curterm(cur_term);
  ::close(devnull);
  keys["Enter"] = "\r";
  keys["Tab"] = "\t";
  keys["Esc"] = "\x1b";
  return keys;
}

// user is the session that the constructor registered with the callbacks; returning 1 tells
// libvterm that the property was handled.
int on_settermprop(VTermProp prop, VTermValue *val, void *user) {
  auto *s = static_cast<session *>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) s->prop_changed(prop, val->boolean);
  if (prop == VTERM_PROP_CURSORSHAPE) s->prop_changed(prop, val->number);
  return 1;
}

// Passes libvterm's replies, such as a cursor position report, to the program as if typed. user
// points at the session's master_ field itself, so the -1 set by hang_up is seen here and the
// write just fails.
void on_output(const char *s, size_t len, void *user) {
  const int fd = *static_cast<int *>(user);
  while (len > 0) {
    const ssize_t n = ::write(fd, s, len);
    if (n <= 0) return;
    s += n;
    len -= static_cast<size_t>(n);
  }
}

const VTermScreenCallbacks CALLBACKS = {
    nullptr, nullptr, nullptr, on_settermprop, nullptr, nullptr, nullptr, nullptr};

// In the child that owns the terminal: runs the program as a shell runs a job, tells its
// pid, and ends as the program ends (128 + the signal that killed it).
[[noreturn]] void run_as_job(const std::string &binary, char **argv, int report) {
  // This parent must outlive the job to report how it ended, so signals meant for the terminal's
  // programs must not end or stop it.
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTOU, SIGTTIN}) signal(sig, SIG_IGN);
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(0, getpid());  // SIGTTOU ignored: a background group may take the terminal
    // Ignored signals stay ignored across exec, so the defaults must be restored before it, but
    // only after tcsetpgrp, which relies on SIGTTOU being ignored.
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTOU, SIGTTIN}) signal(sig, SIG_DFL);
    execv(binary.c_str(), argv);
    _exit(127);
  }
  // Parent and child both set the group, so it exists whichever of them runs first.
  setpgid(job, job);
  // The constructor blocks until this pid arrives. A failed fork sends -1, which it rejects.
  [[maybe_unused]] const ssize_t w = ::write(report, &job, sizeof job);
  ::close(report);
  int st = 0;
  while (waitpid(job, &st, 0) < 0 && errno == EINTR) {
  }
  _exit(WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 125);
}

}  // namespace

session::session(const std::string &binary, const options &o) : term_(o.term), latin1_(o.latin1) {
  key_strings(term_);  // fails early for an unknown terminal type
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(o.rows);
  ws.ws_col = static_cast<unsigned short>(o.cols);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
  // Taken before the fork, so it holds the settings from before the program could change any.
  tcgetattr(master_, &tio_start_);
  std::vector<std::string> argv_s{binary};
  argv_s.insert(argv_s.end(), o.args.begin(), o.args.end());
  std::vector<char *> argv;
  // The pointers lead into argv_s, which must not grow or go away before exec.
  for (auto &a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  int report[2] = {-1, -1};  // the job's parent tells the job's pid
  // Close-on-exec keeps the program from inheriting the pipe.
  if (o.job && pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    ::close(master_);
    // Starts a new session with the slave as controlling terminal and standard streams; terminal
    // signals such as SIGWINCH depend on it.
    login_tty(slave);
    sigset_t none;
    sigemptyset(&none);
    // A blocked-signal mask survives exec, so one inherited from the test runner would reach the
    // program.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    setenv("TERM", o.term.c_str(), 1);
    // Curses prefers LINES and COLUMNS to the window size of the pseudo-terminal, which would
    // defeat the size options and resize.
    unsetenv("LINES");
    unsetenv("COLUMNS");
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    // putenv keeps the pointer instead of a copy; o.env outlives the exec, so that holds. Coming
    // last lets these entries override the defaults above.
    for (const auto &e : o.env) putenv(const_cast<char *>(e.c_str()));
    if (o.job) run_as_job(binary, argv.data(), report[1]);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  ::close(slave);
  if (o.job) {
    ::close(report[1]);
    // With the parent's write end closed, a child that dies early gives end of file here instead
    // of a wait without end.
    if (::read(report[0], &job_, sizeof job_) != sizeof job_) job_ = -1;
    ::close(report[0]);
    if (job_ <= 0) throw std::runtime_error("no job");
  }
  // pump reads until EAGAIN, which only a non-blocking descriptor returns.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  vt_ = vterm_new(o.rows, o.cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, on_output, &master_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &CALLBACKS, this);
  vterm_screen_reset(screen_, 1);
}

session::~session() {
  // The job is killed by itself, because killing only the parent that waits for it would leave it
  // running.
  if (job_ > 0 && !exited_) kill(job_, SIGKILL);
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (vt_) vterm_free(vt_);
}

void session::prop_changed(int prop, int value) {
  if (prop == VTERM_PROP_CURSORVISIBLE) cursor_visible_ = value != 0;
  if (prop == VTERM_PROP_CURSORSHAPE) cursor_shape_ = value;
}

// libvterm (0.1.4) misreads a UTF-8 character whose bytes come in two writes, so a
// character cut by the end of a read waits for the rest of it.
void session::feed(const char *p, std::size_t n) {
  // raw_ gets the bytes as they came, before any conversion or holding back.
  raw_.append(p, n);
  if (latin1_) {  // each byte its own character: as UTF-8 for libvterm
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(p[i]);
      if (c < 0x80) {
        utf8_tail_ += static_cast<char>(c);
      } else {
        // Latin-1 codes equal the first 256 code points, so two bytes are enough: 0xE9 becomes C3
        // A9.
        utf8_tail_ += static_cast<char>(0xC0 | c >> 6);
        utf8_tail_ += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
  } else {
    utf8_tail_.append(p, n);
  }
  std::size_t keep = 0;
  // Looks for the last lead byte among the final three, as an incomplete character has at most
  // three bytes. With a tail ending in E2 94, back reaches 2, E2 asks for 3 bytes, and keep
  // becomes 2; once 80 follows, keep is 0.
  for (std::size_t back = 1; back <= 3 && back <= utf8_tail_.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(utf8_tail_[utf8_tail_.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (len > back) keep = back;
    break;
  }
  vterm_input_write(vt_, utf8_tail_.data(), utf8_tail_.size() - keep);
  utf8_tail_.erase(0, utf8_tail_.size() - keep);
}

// The timeout bounds only the wait for the first bytes; after that, all that is ready is read.
// Every waiting method goes through here, so the screen stays current while a test waits.
bool session::pump(int timeout_ms) {
  if (master_ < 0) {  // hung up: nothing more can come
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return false;
  }
  pollfd fd{master_, POLLIN, 0};
  if (::poll(&fd, 1, timeout_ms) <= 0) return false;
  bool got = false;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      feed(buf, static_cast<std::size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN: nothing more now; EIO: the program's side is closed
  }
  if (!got && (fd.revents & (POLLHUP | POLLERR))) {
    // The program's side is closed: avoid spinning on a hang-up that poll keeps reporting.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms > 0 ? 5 : 0));
  }
  return got;
}

cell session::at(int x, int y) const {
  VTermScreenCell c{};
  // libvterm counts from 0 and takes the row first, so at(1, 1) reads {0, 0}.
  vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &c);
  cell r;
  r.ch = c.chars[0] ? c.chars[0] : U' ';
  r.bold = c.attrs.bold;
  r.reverse = c.attrs.reverse;
  r.underline = c.attrs.underline != 0;
  r.blink = c.attrs.blink;
  r.fg = colour(c.fg, true);
  r.bg = colour(c.bg, false);
  // Red text, CGA 4, becomes 12 when bold. Default (-1), unmapped (-2) and already bright colours
  // stay as they are.
  if (r.bold && r.fg >= 0 && r.fg < 8) r.fg += 8;  // bold as bright, on 8-colour terminals
  return r;
}

// len counts cells, not bytes: line-drawing characters make the string longer than len.
std::string session::text(int x, int y, int len) const {
  std::string s;
  for (int i = 0; i < len; ++i) utf8(s, at(x + i, y).ch);
  return s;
}

std::string session::row(int y) const {
  int rows = 0, cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  return text(1, y, cols);
}

std::string session::dump() const {
  int rows = 0, cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  std::string s;
  // The newline after each row keeps wait_text from matching text that runs from one row into the
  // next.
  for (int y = 1; y <= rows; ++y) s += row(y) + "\n";
  return s;
}

int session::cursor_x() const {
  VTermPos p{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.col + 1;
}

int session::cursor_y() const {
  VTermPos p{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.row + 1;
}

// After a lone Esc the program waits a moment for the rest of a sequence: what follows
// is held back until that has surely passed, reading output meanwhile.
void session::send(const std::string &bytes) {
  if (bytes.empty() || master_ < 0) return;
  // pump returns early when output comes, hence the loop. After an Esc at 1000 ms, a send at 1030
  // waits until 1080.
  for (long long left; (left = last_esc_ms_ + 80 - now_ms()) > 0;) pump(static_cast<int>(left));
  std::size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + off, bytes.size() - off);
    if (n > 0) off += static_cast<std::size_t>(n);
    else if (errno == EAGAIN) pump(10);
    else if (errno != EINTR) throw std::runtime_error("write to the pseudo-terminal failed");
  }
  // Only a final Esc is ambiguous; a key sequence that merely begins with one starts no delay.
  if (bytes.back() == '\x1b') last_esc_ms_ = now_ms();
}

void session::key(const std::string &name) {
  const auto &keys = key_strings(term_);
  auto it = keys.find(name);
  if (it == keys.end()) throw std::runtime_error("no key " + name + " for " + term_);
  send(it->second);
}

// Any output restarts the quiet period: with 150 ms, output at 100 ms puts the earliest success at
// 250. A timeout shorter than quiet_ms therefore cannot succeed.
bool session::quiet(int quiet_ms, int timeout_ms) {
  const long long end = now_ms() + timeout_ms;
  long long last = now_ms();
  while (now_ms() < end) {
    const long long until = std::min(last + quiet_ms, end);
    if (pump(static_cast<int>(std::max(0LL, until - now_ms())))) last = now_ms();
    else if (now_ms() >= last + quiet_ms) return true;
  }
  return false;
}

bool session::wait_text(const std::string &t, int timeout_ms) {
  const long long end = now_ms() + timeout_ms;
  for (;;) {
    // The screen is checked before the clock, so even a timeout of 0 looks once.
    if (dump().find(t) != std::string::npos) return true;
    const long long left = end - now_ms();
    if (left <= 0) return false;
    pump(static_cast<int>(std::min(left, 50LL)));
  }
}

bool session::wait_cell(int x, int y, char32_t ch, int timeout_ms) {
  const long long end = now_ms() + timeout_ms;
  for (;;) {
    if (at(x, y).ch == ch) return true;
    const long long left = end - now_ms();
    if (left <= 0) return false;
    pump(static_cast<int>(std::min(left, 50LL)));
  }
}

bool session::wait_until(const std::function<bool()> &done, int timeout_ms) {
  const long long end = now_ms() + timeout_ms;
  for (;;) {
    if (done()) return true;
    const long long left = end - now_ms();
    if (left <= 0) return false;
    // Short slices, because done() may depend on something that brings no output to wake the poll.
    pump(static_cast<int>(std::min(left, 20LL)));
  }
}

void session::resize(int cols, int rows) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The emulated screen changes first, so that what the program redraws on SIGWINCH meets a screen
  // of the new size.
  vterm_set_size(vt_, rows, cols);
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH to the program
}

void session::hang_up() {
  if (master_ >= 0) ::close(master_);
  // The -1 turns send into a no-op and pump into a plain sleep, while running and wait_exit still
  // work.
  master_ = -1;
}

bool session::running() {
  if (exited_) return false;
  // A child can be reaped only once, so exited_ remembers it and status_ keeps the result for
  // wait_exit. For a job this is the parent, which ends as the job does.
  if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
  return !exited_;
}

int session::wait_exit(int timeout_ms) {
  const long long end = now_ms() + timeout_ms;
  while (running()) {
    if (now_ms() >= end) return -1;
    // Output must be read while waiting, or a program blocked on a full terminal could never exit.
    pump(10);
  }
  // Output written just before the end may still be queued; draining it completes raw() and the
  // screen.
  while (pump(0)) {
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return -1;
}

bool session::wait_stopped(bool stopped, int timeout_ms) {
  const std::string stat = "/proc/" + std::to_string(pid()) + "/stat";
  const long long end = now_ms() + timeout_ms;
  for (;;) {
    char buf[512] = {};
    const int fd = ::open(stat.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? ::read(fd, buf, sizeof buf - 1) : -1;
    if (fd >= 0) ::close(fd);
    // The name may itself contain parentheses or spaces, so the last ')' is the one that counts;
    // the state letter follows it after a space.
    const char *paren = n > 0 ? std::strrchr(buf, ')') : nullptr;  // "pid (name) S ..."
    if (paren && paren[1] == ' ' && (paren[2] == 'T') == stopped) return true;
    if (now_ms() >= end) return false;
    pump(10);
  }
}

termios session::termios_now() const {
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

bool left_alt_screen(const std::string &raw) {
  // Compares the last switch each way. Output that never leaves the alternate screen gives false,
  // even if it never entered it.
  const auto on = raw.rfind("\x1b[?1049h"), off = raw.rfind("\x1b[?1049l");
  return off != std::string::npos && (on == std::string::npos || off > on);
}

bool cursor_shown_at_end(const std::string &raw) {
  const auto hide = raw.rfind("\x1b[?25l"), show = raw.rfind("\x1b[?25h");
  // A cursor that was never hidden counts as shown.
  return hide == std::string::npos || (show != std::string::npos && show > hide);
}

bool same_termios(const termios &a, const termios &b) {
  // Compared field by field, since a memcmp of the whole structure would take in padding as well.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace vt
