// The bulk insert against qinsert: on lists in order and out of order, equal keys in the
// list and among the new records, in other letter cases, and with yes and no answers mixed,
// qmerge leaves the same records in the same order (the same nodes), the same current record
// and last answer, asks the same questions in the same order, and tells the same outcome
// of each new record.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "platform/machine/dos.h"
#include "platform/machine/keys.h"
#include "machine.h"

namespace {

struct state {
  std::vector<std::string> bytes;  // the list, record by record
  std::vector<long> nodes;         // which record each node was: the list's j, or -1 - i for new i
  long curr = -100;
  int t = -1, keys_left = -1;
  std::vector<qres> outcomes;  // what became of each new record
};

std::string random_key(unsigned &v) {
  // The last two fill a name's whole field (keys that differ only in their last bytes, or
  // from the first name's third letter on).
  static const char *const names[] = {"ADAMS", "adams", "Berg", "BERG", "cole", "Zed", "M\x81LLER", "", "A", "a b",
                                      "Berglund-J", "BERGLUND-j"};
  static const char *const firsts[] = {"ADAMS", "adams", "Berg", "BERG", "Annamariakatrin", "AnnamariakatriN",
                                       "Annabel", "ANNAMARIA"};
  v = v * 1103515245u + 12345u;
  unsigned r = v >> 16;
  std::string k = record(names[r % 12], firsts[r / 12 % 8]).phone(std::to_string(r % 1000));
  if (v >> 29 & 1) k[2] = '\0';  // the key ends there, whatever follows
  return k;
}

state run(const std::vector<std::string> &list, const std::vector<std::string> &news, const std::string &answers,
          bool bulk) {
  hl::reset();
  pc::console_open();
  w = 1;
  free_list();
  std::map<addrrec *, long> id;
  for (std::size_t j = 0; j < list.size(); ++j) {
    qload(list[j].data());
    id[TAIL] = long(j);
  }
  std::vector<addrrec *> recs;
  for (std::size_t i = 0; i < news.size(); ++i) {
    addrrec *p = qalloc();
    std::memcpy(p->lname, news[i].data(), RECLEN);
    recs.push_back(p);
    id[p] = -1 - long(i);
  }
  CURR = HEAD;
  t = -1;
  for (char a : answers) hl::key(a);
  std::vector<addrrec *> dropped;
  state s;
  if (bulk) {
    std::vector<qres> result(news.size());
    qmerge(recs.data(), long(recs.size()), result.data());
    for (std::size_t i = 0; i < recs.size(); ++i)
      if (result[i] != qres::ok) dropped.push_back(recs[i]);
    s.outcomes = result;
  } else {
    for (addrrec *p : recs) qinsert(p), s.outcomes.push_back(q_result.what);
  }
  for (addrrec *p = HEAD; p; p = p->next) {
    s.bytes.emplace_back(p->lname, RECLEN);
    s.nodes.push_back(id[p]);
    if (p->next) { EXPECT_EQ(p->next->prev, p); }
  }
  EXPECT_EQ(HEAD ? HEAD->prev : nullptr, nullptr);
  EXPECT_EQ(TAIL ? TAIL->next : nullptr, nullptr);
  s.curr = CURR ? id[CURR] : -100;
  s.t = t, s.keys_left = hl::keys_left();
  for (addrrec *p : dropped) qfree(p);
  free_list();
  return s;
}

}  // namespace

TEST(StoreMerge, SameListQuestionsAndAnswersAsInsertingOneByOne) {
  unsigned v = 7;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> list, news;
    const int nl = round % 7, nn = 1 + round % 11;
    for (int j = 0; j < nl; ++j) list.push_back(random_key(v));
    if (round % 3) {  // mostly in order, as the programs write it; equal keys may stay
      std::stable_sort(list.begin(), list.end(),
                       [](const std::string &a, const std::string &b) { return qkeycomp(a.data(), b.data()) < 0; });
    }
    for (int i = 0; i < nn; ++i) news.push_back(random_key(v));
    std::string answers;
    for (int i = 0; i < nn; ++i) answers += (v >> 20) % 2 ? 'y' : 'n', v = v * 69069u + 1;
    state one = run(list, news, answers, false), bulk = run(list, news, answers, true);
    ASSERT_EQ(bulk.bytes, one.bytes) << "round " << round;
    EXPECT_EQ(bulk.nodes, one.nodes) << "round " << round;
    EXPECT_EQ(bulk.curr, one.curr) << "round " << round;
    EXPECT_EQ(bulk.t, one.t) << "round " << round;
    EXPECT_EQ(bulk.keys_left, one.keys_left) << "round " << round;
    EXPECT_TRUE(bulk.outcomes == one.outcomes) << "round " << round;
  }
}
