// The two-way sync between the data file and a vdir, the face of sync/: what changed on
// one side goes to the other, a conflict goes to the side preferred or is named, and the
// state of the pair is kept between runs.
#pragma once
#include <string>

// Which side a conflict goes to.
enum class prefer { none, book, cards };

struct sync_opts {
  std::string dir, rejects;
  prefer side = prefer::none;
};
int run_sync(const sync_opts &o);  // the exit code: 0 done, 2 something needs the user, 1 failed
// A sync state of any data file names the directory dir (an export into it would undo the
// sync's work).
bool dir_has_sync_state(const std::string &dir);
// A sync keeps dir in step with a data file, this one or another: the folder of its state,
// "" when there is none (sync_state.cpp).
std::string sync_state_naming(const std::string &data, const std::string &dir);
