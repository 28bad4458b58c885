// One user of the sync tests, in a folder of their own: the data file book.dbf, the vdir
// cards/, vdirsyncer's configuration and status between that vdir and an address book on
// the private CardDAV server, and khard's configuration on the vdir. Every program runs with
// HOME and the XDG directories in that folder, so nothing of the machine's is read or
// written. The round is the user's: vdirsyncer sync, rostra-tool sync, vdirsyncer sync.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "carddav.h"
#include "fixture.h"
#include "testkit.h"
#include "tool_run.h"

namespace e2e {

// A file's bytes and identity, to tell a rewrite from no write at all.
struct file_seen {
  std::string bytes;
  long long ino = 0, mtime_ns = 0;
  bool operator==(const file_seen &o) const { return bytes == o.bytes && ino == o.ino && mtime_ns == o.mtime_ns; }
};
// Every file under dir (recursively, by its path below dir), as seen now.
std::map<std::string, file_seen> files_seen(const std::string &dir);

class user {
 public:
  // A new address book named book on the server, vdirsyncer pointed at it (and its
  // discovery run); false with the reason.
  bool begin(const carddav &dav, const std::string &book, std::string &why);
  std::string file(const std::string &name) const { return tmp_.file(name); }
  const std::string &home() const { return tmp_.path; }
  std::string vdir() const { return file("cards"); }
  std::string state() const { return file("state/rostra/sync"); }  // the tool's sync states

  // A program with the user's environment, in the user's folder.
  tool_result run(const std::vector<std::string> &argv, const std::string &input = "",
                  const std::vector<std::string> &env = {}) const;
  tool_result tool(std::vector<std::string> args, const std::vector<std::string> &env = {}) const;  // rostra-tool ARGS
  tool_result vdirsyncer_sync() const;
  // The round; the tool's result. A vdirsyncer run that fails is a test failure. uploads:
  // how many cards the second vdirsyncer run sent to the server (new or changed) and
  // deleted there. kill_at: the sync is killed at that step (the tool's test hook).
  tool_result round(const std::vector<std::string> &sync_args = {}, int *uploads = nullptr,
                    const std::string &kill_at = "") const;

  // The round exactly as the README and the manual write it, run by sh: a sync that exits 2
  // (something needs the user) still lets the upload run, a failure stops it. The result
  // is the shell's, with every program's output.
  tool_result documented_round() const;

  // The records of book.dbf, as lines of the tool's query (tab-separated fields).
  std::vector<std::string> records() const;
  // The data file's record whose last name starts with last, changed by edit and written back.
  bool edit(const std::string &last, int field, const std::string &value) const;

 private:
  temp_dir tmp_{"rostra-user"};
};

// The content lines of a card, unfolded, without their line ends.
std::vector<std::string> card_lines(const std::string &card);
// The name of a content line's property, without its group, in capitals: "item1.TEL;..." TEL.
std::string prop_of(const std::string &line);

// The card on the server whose N begins with family ("" when none; two are a test
// failure), and its file name in href.
std::string card_of(const std::map<std::string, std::string> &cards, const std::string &family,
                    std::string *href = nullptr);
// Lines of before that after lacks, and of after that before lacks, with their properties
// outside may: what changed on the server beyond what a step may change.
std::string changed_beyond(const std::string &before, const std::string &after, const std::set<std::string> &may);
std::string record_of(const user &u, const std::string &last);  // the book's record line of last; "" none
std::string phone_of(const std::string &record_line);
bool holds(const std::string &card, const std::string &text);  // case ignored, as the server writes it
// The card with the line that contains text put as line (written with CR LF).
std::string line_replaced(std::string card, const std::string &text, const std::string &line);
std::string replaced(std::string s, const std::string &from, const std::string &to);  // the first one

// A test of rounds: the private server started and one user beside it, whose address book
// on it is named book. begin skips the test where radicale or vdirsyncer is missing; the
// test goes on only when begin_ok().
class rounds_test : public test {
 protected:
  carddav dav;
  user u;
  void begin(const char *book);
  bool begin_ok() const { return !IsSkipped() && !HasFatalFailure(); }
};

}  // namespace e2e
