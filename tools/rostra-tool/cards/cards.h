// A batch of card files written into one directory and put in place together (cardset.cpp),
// and the test hook that can kill the tool at each step of a batch or a sync.
#pragma once
#include <string>
#include <vector>

// A batch of card files for one directory: cardset.cpp. Add the cards to write (replace:
// the file may be there and is replaced; otherwise it must be a new name, and a file that
// appeared there meanwhile is left alone) and the names to remove, then commit: every
// card's temporary file (".NAME.RANDOM~rostra-tmp", as the data file's) is written first,
// all of them made durable together, then each renamed into its place, the removed ones
// unlinked and the directory synced once; meanwhile the batch holds a shared lock on the
// directory, and cardset_tidy clears leftovers only under the exclusive one. A new card
// gets the umask's mode, a replaced one keeps its file's mode and owner. Nothing in the directory changes when a temporary file cannot be written or
// made durable. With was (cardset_expect), a card is replaced or removed only while its
// file still holds exactly those bytes: another program that changed it meanwhile (a
// vdirsyncer run) keeps its work, and the card is named. After commit, done tells for each
// card and name whether it happened; commit is false (with the reason on standard error)
// when any did not.
struct card_write {
  std::string name, bytes;
  bool replace = false, done = false;
  bool check = false;
  std::string was;
  std::string temp;
  int fd = -1;
};
struct card_remove {
  std::string name;
  bool done = false;
  bool check = false;
  std::string was;
};
struct cardset {
  std::string dir;
  std::vector<card_write> writes;
  std::vector<card_remove> removes;
  bool failed = false;
  bool last_is_remove = false;
};
void cardset_add(cardset &s, const std::string &name, const std::string &bytes, bool replace);
void cardset_remove(cardset &s, const std::string &name);
void cardset_expect(cardset &s, const std::string &was);  // the last card or name added held was
bool cardset_commit(cardset &s);
void cardset_tidy(const std::string &dir);  // temporary files of killed batches, cleared away
// The batch for a directory this run has just made, still empty (cardset_dir.cpp): new
// cards only, written into a directory beside it that then takes its place, the same
// steps told; any other batch, or no room beside it, as cardset_commit.
bool cardset_commit_whole(cardset &s);
void cardset_tidy_beside(const std::string &dir);  // what killed ones left beside dir, cleared away
// Test hook: called at each step of a batch ("written", "durable", then "renamed" after
// each card and "removed" after each name, "synced") and of a sync. The tool sets it from
// ROSTRA_TOOL_KILL_AT=STEP[:N], which kills it the Nth time STEP is reached.
extern void (*cardset_hook)(const char *step);
void tool_step(const char *name);
void cardset_kill_hook_from_env();
