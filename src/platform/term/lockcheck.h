// What the compiler checks of the terminal output's one owner: clang's thread-safety
// attributes (nothing under other compilers), and a mutex and a guard that carry them, so
// that the state under a lock is named GUARDED_BY it and a routine that sends REQUIRES it.
#pragma once
#include <mutex>

#if defined(__clang__)
#define LOCKCHECK(x) __attribute__((x))
#else
#define LOCKCHECK(x)
#endif

#define CAPABILITY(x) LOCKCHECK(capability(x))
#define SCOPED_CAPABILITY LOCKCHECK(scoped_lockable)
#define GUARDED_BY(x) LOCKCHECK(guarded_by(x))
#define REQUIRES(...) LOCKCHECK(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) LOCKCHECK(acquire_capability(__VA_ARGS__))
#define RELEASE(...) LOCKCHECK(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) LOCKCHECK(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) LOCKCHECK(locks_excluded(__VA_ARGS__))

namespace pc {

class CAPABILITY("mutex") checked_mutex {
 public:
  void lock() ACQUIRE() { m_.lock(); }
  void unlock() RELEASE() { m_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return m_.try_lock(); }

 private:
  std::mutex m_;
};

// Holds the mutex for a scope.
class SCOPED_CAPABILITY holding {
 public:
  explicit holding(checked_mutex &m) ACQUIRE(m) : m_(m) { m_.lock(); }
  ~holding() RELEASE() { m_.unlock(); }
  holding(const holding &) = delete;
  holding &operator=(const holding &) = delete;

 private:
  checked_mutex &m_;
};

}  // namespace pc
