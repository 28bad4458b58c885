// End-to-end harness: runs a program in a pseudo-terminal and reads its screen back
// through libvterm. Cells come back in the PC's terms: Unicode character, CGA colours.
#pragma once
#include <termios.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace vt {

struct cell {
  char32_t ch = U' ';
  int fg = -1, bg = -1;  // CGA colours (fg 0-15 with bold as bright, bg 0-7); -1: default
  bool bold = false, reverse = false, underline = false, blink = false;
};

struct options {
  int cols = 80, rows = 25;
  std::string term = "xterm-256color";
  std::string cwd;                 // empty: the test's own
  std::vector<std::string> args;   // after argv[0]
  // As a shell with job control runs it: in a process group of its own, in the terminal's
  // foreground, with a parent in the same session (so that SIGTSTP really stops it).
  bool job = false;
  // The program's environment: LANG=C.UTF-8 (and no LC_ALL, LC_CTYPE) unless env says
  // otherwise; entries NAME=value.
  std::vector<std::string> env;
  // The terminal shows bytes as ISO-8859-1 (as a Latin-1 or a plain VT100 terminal), not
  // as UTF-8; its line-drawing set works either way.
  bool latin1 = false;
};

class session {
 public:
  session(const std::string &binary, const options &o = {});
  ~session();  // a program still running is killed
  session(const session &) = delete;
  session &operator=(const session &) = delete;

  // The screen, 1-based (column, row).
  cell at(int x, int y) const;
  std::string text(int x, int y, int len) const;  // UTF-8
  std::string row(int y) const;
  std::string dump() const;                       // all rows, for failure messages
  int cursor_x() const;
  int cursor_y() const;
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // 1 block, 2 underline, 3 bar

  void send(const std::string &bytes);
  // A key by name, as this terminal sends it (terminfo): F1-F10, Home, End, Up, Down,
  // Left, Right, PgUp, PgDn, Ins, Del, Backspace, Enter, Tab, Esc.
  void key(const std::string &name);
  void type(const std::string &text) { send(text); }

  // Waits until no output came for quiet_ms; false on timeout.
  bool quiet(int quiet_ms = 150, int timeout_ms = 5000);
  // Waits until text shows anywhere on the screen (UTF-8); false on timeout.
  bool wait_text(const std::string &text, int timeout_ms = 5000);
  // Waits until the cell (x, y) shows ch; false on timeout.
  bool wait_cell(int x, int y, char32_t ch, int timeout_ms = 5000);
  // Waits until done() holds, reading output meanwhile; false on timeout.
  bool wait_until(const std::function<bool()> &done, int timeout_ms = 5000);

  void resize(int cols, int rows);
  // Closes our side of the pseudo-terminal, as when a terminal window is closed.
  void hang_up();

  // Waits for the program's end: its exit code, 128 + signal when killed, -1 on timeout.
  int wait_exit(int timeout_ms = 5000);
  bool running();
  pid_t pid() const { return job_ > 0 ? job_ : pid_; }
  // Waits until the program is stopped (or, with false, running again); false on timeout.
  bool wait_stopped(bool stopped = true, int timeout_ms = 5000);
  // Bytes that reach the terminal from elsewhere (another program), not from ours.
  void foreign(const std::string &bytes) { feed(bytes.data(), bytes.size()); }

  const std::string &raw() const { return raw_; }  // every byte the program sent
  const termios &termios_at_start() const { return tio_start_; }
  termios termios_now() const;  // of the pseudo-terminal, also after the end

 private:
  bool pump(int timeout_ms);  // reads output for up to timeout_ms; true if any came
  void feed(const char *p, std::size_t n);

 public:
  void prop_changed(int prop, int value);  // from libvterm: cursor visibility and shape

 private:
  VTerm *vt_ = nullptr;
  VTermScreen *screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;  // the child waited for: the program, or the job's parent
  pid_t job_ = -1;  // the program when it runs as a job
  int status_ = -1;
  bool exited_ = false;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  std::string term_;
  bool latin1_ = false;
  std::string raw_;
  std::string utf8_tail_;  // the start of a character whose other bytes are still to come
  termios tio_start_{};
  long long last_esc_ms_ = -1000;
};

// True when the raw output leaves the alternate screen after it last entered it.
bool left_alt_screen(const std::string &raw);
// True when the raw output shows the cursor after it last hid it.
bool cursor_shown_at_end(const std::string &raw);
// True when every terminal setting that a program can change is the same.
bool same_termios(const termios &a, const termios &b);

}  // namespace vt
