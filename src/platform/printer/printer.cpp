// The printer device: asks what the destination is, then either starts the spooler client
// for a job and writes the ESC/P bytes to its stdin through a pipe (a raw queue), or reads
// the job into the page model, draws it as a PDF into a temporary file and hands the whole
// file to the client; then waits for the client within the time limit. What a failure
// tells the user is the critical-error handler's business; this file only reports it, once
// per job.
#include "platform/printer/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/machine/backend_ops.h"
#include "platform/printer/escp_model.h"
#include "platform/printer/printer_dest.h"
#include "platform/printer/printer_pdf.h"

extern char **environ;

namespace pc {

int prn_time_limit_ms = 30000;

namespace {

using steady = std::chrono::steady_clock;

char arg_lp[] = "lp", arg_s[] = "-s", arg_t[] = "-t", arg_o[] = "-o", arg_raw[] = "raw";
// A PDF goes to the destination that was described, by name, as a PDF.
char arg_pdf[] = "document-format=application/pdf";
// How long the scheduler is given to cancel the job of a client that was killed.
constexpr int cancel_ms = 2000;

// The print job of the run: at most one at a time.
struct job {
  bool open = false;    // between the job's start and its end
  bool failed = false;  // something went wrong: the rest is dropped, the end reports it
  pid_t pid = -1;  // the client, until it is reaped
  int fd = -1;     // write end of the client's stdin
  steady::time_point deadline;  // the whole job's time limit (prn_time_limit_ms from its start)
  bool pdf = false;   // drawn as a PDF into doc, not piped to the client as it comes
  int doc = -1;       // the PDF's temporary file, already unlinked
  std::string dest;   // where the PDF goes
  std::string title;  // the job's name at the scheduler, this run's alone: "rostra job PID.N"
  int lines = 0;      // drawn since the program's busy point last ran
};
job job_;

// An executable regular file?
bool runnable(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A job's waits are cut into slices, with the program's busy point between them: the
// screen, the keys and the signals keep up while a client takes its time.
constexpr int busy_slice_ms = 50;

int ms_left() {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(job_.deadline - steady::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Ends the client, if there is one, and reaps it; drops an unfinished PDF. A job given up
// must not print half: the client and whatever it started are killed while its input is
// still open, since the end of its input tells it that the job is whole and may be handed
// on; only then is the pipe closed.
// A job that the killed client had already begun at the scheduler is cancelled by its name.
void end_client() {
  const bool killed = job_.pid > 0;
  if (killed) {
    kill(-job_.pid, SIGKILL);  // its process group: lp, or a wrapper and what it runs
    kill(job_.pid, SIGKILL);
    while (waitpid(job_.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  job_.pid = -1;
  if (killed) prn_cancel_titled(job_.title, cancel_ms);
  if (job_.fd >= 0) close(job_.fd);
  job_.fd = -1;
  if (job_.doc >= 0) close(job_.doc);
  job_.doc = -1;
}

// The program ends while a job is open (a hang-up during a long print): the client must
// not print the half it has.
void end_client_at_exit() { end_client(); }

// The first failure of a job: the client is ended and the handler hears of it once.
void fail(int e) {
  if (job_.failed) return;
  job_.failed = true;
  if (job_.pdf) pdf_abandon();
  end_client();
  raise_critical(e, 0x8000);
}

// Keeps SIGPIPE from ending the program while the job is written: blocked in this thread
// meanwhile (a broken pipe then shows as EPIPE), and one raised by our writes taken away.
struct sigpipe_blocked {
  sigset_t pipe_only, old;
  sigpipe_blocked() {
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  }
  ~sigpipe_blocked() {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) && !sigismember(&old, SIGPIPE)) {
      timespec now{0, 0};
      sigtimedwait(&pipe_only, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
};

}  // namespace

int prn_ready() {
  const char *path = std::getenv("PATH");
  std::string dirs = path ? path : "/bin:/usr/bin";
  for (std::size_t at = 0;;) {
    std::size_t end = dirs.find(':', at);
    std::string dir = dirs.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (runnable((dir.empty() ? std::string(".") : dir) + "/" + arg_lp)) return 1;
    if (end == std::string::npos) return 0;
    at = end + 1;
  }
}

namespace {

// The client reads its stdin (in); what it says goes nowhere, since the terminal is the
// program's.
void client_files(posix_spawn_file_actions_t &fa, int in) {
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
}

// Signals at their defaults, whatever the program does with them. A process group of its
// own, so that giving a job up ends everything the client started; nor does a signal from
// the terminal end it before the program decides.
void client_attributes(posix_spawnattr_t &attr) {
  posix_spawnattr_init(&attr);
  sigset_t none, pipe_only;
  sigemptyset(&none);
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &pipe_only);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
}

// Starts the client with argv, its stdin the file in_fd, or a pipe that job_.fd writes to
// when in_fd is -1. 0, or the reason it could not start.
int start_client(char *const argv[], int in_fd) {
  int fds[2] = {in_fd, -1};
  if (in_fd < 0 && pipe2(fds, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t fa;
  client_files(fa, fds[0]);
  posix_spawnattr_t attr;
  client_attributes(attr);
  pid_t pid;
  int e = posix_spawnp(&pid, arg_lp, &fa, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (e == 0) job_.pid = pid;
  if (in_fd >= 0) return e;
  close(fds[0]);
  if (e != 0) {
    close(fds[1]);
    return e;
  }
  job_.fd = fds[1];
  fcntl(job_.fd, F_SETFL, fcntl(job_.fd, F_GETFL) | O_NONBLOCK);  // writes wait in poll, bounded
  return 0;
}

// Waits for the client to end within the time limit; 1 when it ended well.
int wait_client() {
  int status = 0;
  for (int pause_ms = 1;;) {
    pid_t r = waitpid(job_.pid, &status, WNOHANG);
    if (r == job_.pid) break;
    if (r < 0 && errno != EINTR) {
      job_.pid = -1;
      fail(errno);
      return 0;
    }
    int left = ms_left();
    if (left == 0) {
      fail(ETIMEDOUT);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms < left ? pause_ms : left));
    if (pause_ms < 20) pause_ms *= 2;
    backend->busy();
  }
  job_.pid = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail(EIO);
    return 0;
  }
  return 1;
}

// While the scheduler is asked: the program's busy point, and whether there is time left.
int still_time() {
  backend->busy();
  return ms_left() > 0;
}

// A file for the PDF that no one else sees and that goes when it is closed.
int temp_file() {
  const char *tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  std::string name = dir + "/rostra-print-XXXXXX";
  fd = mkostemp(&name[0], O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

// Each line of the page model is drawn as it is read, so memory does not grow with the job.
int draw_line(const escp_line &line) {
  if (int e = pdf_line(line)) return e;
  if (++job_.lines % 32 == 0) {
    backend->busy();
    if (ms_left() == 0) return ETIMEDOUT;
  }
  return 0;
}

// The PDF form of a job: the page model's reader feeds the PDF writer.
int open_pdf(const prn_dest &d) {
  job_.pdf = true;
  job_.dest = "-d" + d.name;
  job_.doc = temp_file();
  if (job_.doc < 0) return errno;
  if (int e = pdf_open(job_.doc, d.page)) return e;
  escp_begin(draw_line);
  return 0;
}

// Hands the finished PDF to the client, named for the destination that was described.
int send_pdf() {
  int e = escp_end();
  if (e) return e;
  if ((e = pdf_close())) return e;
  if (lseek(job_.doc, 0, SEEK_SET) != 0) return errno;
  char *const argv[] = {arg_lp, arg_s, arg_t, &job_.title[0], &job_.dest[0], arg_o, arg_pdf, nullptr};
  e = start_client(argv, job_.doc);
  close(job_.doc);
  job_.doc = -1;
  return e;
}

}  // namespace

int prn_open() {
  static const bool at_exit = std::atexit(end_client_at_exit) == 0;
  (void)at_exit;
  if (job_.open) prn_close();
  static unsigned jobs = 0;
  job_ = job{};
  job_.open = true;
  job_.title = "rostra job " + std::to_string(getpid()) + "." + std::to_string(++jobs);
  job_.deadline = steady::now() + std::chrono::milliseconds(prn_time_limit_ms);
  prn_dest d = prn_describe(ms_left(), still_time);
  // Quiet (-s), named (-t), and the bytes go to the printer as they are (-o raw). The
  // destination is the user's own choice: lp's default, LPDEST or PRINTER.
  char *const raw_argv[] = {arg_lp, arg_s, arg_t, &job_.title[0], arg_o, arg_raw, nullptr};
  if (int e = d.pdf ? open_pdf(d) : start_client(raw_argv, -1)) {
    fail(e);
    return 0;
  }
  return 1;
}

int prn_write(const void *buf, std::size_t n) {
  if (!job_.open || job_.failed) return 0;
  if (job_.pdf) {
    if (int e = escp_feed(static_cast<const char *>(buf), n)) {
      fail(e);
      return 0;
    }
    return 1;
  }
  sigpipe_blocked guard;
  const char *p = static_cast<const char *>(buf);
  while (n > 0) {
    ssize_t r = write(job_.fd, p, n);
    if (r > 0) {
      p += r;
      n -= static_cast<std::size_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int left = ms_left();
      if (left == 0) {
        fail(ETIMEDOUT);
        return 0;
      }
      pollfd pf{job_.fd, POLLOUT, 0};
      poll(&pf, 1, left < busy_slice_ms ? left : busy_slice_ms);  // a reader gone: POLLERR, then EPIPE
      backend->busy();
    } else {
      fail(r < 0 ? errno : EIO);
      return 0;
    }
  }
  return 1;
}

int prn_close() {
  if (!job_.open) return 0;
  job_.open = false;
  if (job_.failed) return 0;
  if (job_.pdf) {
    if (int e = send_pdf()) {
      fail(e);
      return 0;
    }
  } else {
    close(job_.fd);  // end of the job for the client
    job_.fd = -1;
  }
  return wait_client();
}

}  // namespace pc
