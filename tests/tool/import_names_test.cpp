// The names an import has taken: found again whatever their case and whatever follows a
// NUL in them, across the table's growth and the names still waiting to go in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "import/import_p.h"
#include "layout.h"

namespace {

std::vector<std::string> keys;
const char *key_at(const void *, std::size_t i) { return keys[i].data(); }
names_table names;

// A key of KEYLEN bytes: the name, then NULs, then what follows a NUL in a record.
std::string key(const std::string &name, const std::string &after_nul = "") {
  std::string k = name;
  k.resize(KEYLEN, '\0');
  if (!after_nul.empty() && name.size() + 1 < std::size_t(KEYLEN))
    k.replace(name.size() + 1, std::min(after_nul.size(), KEYLEN - name.size() - 1), after_nul);
  return k;
}

TEST(ToolImportNames, FindsEveryNameAgainInAnyCaseAcrossGrowth) {
  keys.clear();
  names_reset(names, key_at, nullptr);
  const int n = 20000;
  keys.reserve(n);
  for (int i = 0; i < n; ++i) {
    char name[KEYLEN + 1];
    // Names of every length up to the whole key, some with bytes above 127.
    std::snprintf(name, sizeof name, "%.*s%d\xE9", i % 18, "Abcdefghijklmnopqrstuvwxyz", i);
    std::string k = key(name);
    ASSERT_EQ(names_find(names, k.data()), -1) << i;
    keys.push_back(k);
    names_add(names, k.data(), std::size_t(i));
    if (i % 97 == 0) {  // looked up at once, while it may still wait to go into the table
      std::string upper = k;
      for (char &c : upper) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
      ASSERT_EQ(names_find(names, upper.data()), i);
    }
  }
  for (int i = 0; i < n; i += 7) {
    std::string lower = keys[std::size_t(i)];
    for (char &c : lower) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    EXPECT_EQ(names_find(names, lower.data()), i);
    std::string other = lower;
    other[0] = char(other[0] ^ 0x40);  // another first letter (or not a letter at all)
    EXPECT_EQ(names_find(names, other.data()), -1);
  }
}

TEST(ToolImportNames, NothingAfterANulCountsAndAWholeKeyDoes) {
  keys = {key("Berg"), key("Anna Maria Berglund-Johan"), key("Anna Maria Berglund-Joha")};
  names_reset(names, key_at, nullptr);
  for (std::size_t i = 0; i < keys.size(); ++i) names_add(names, keys[i].data(), i);
  EXPECT_EQ(names_find(names, key("BERG", "junk").data()), 0);
  EXPECT_EQ(names_find(names, key("ber").data()), -1);
  EXPECT_EQ(names_find(names, key("anna maria berglund-johan").data()), 1);  // all 25 bytes
  EXPECT_EQ(names_find(names, key("ANNA MARIA BERGLUND-JOHA").data()), 2);
  EXPECT_EQ(names_find(names, key("Anna Maria Berglund-Johax").data()), -1);
  EXPECT_EQ(names_find(names, key("Anna Maria Berglund-Johanna").data()), 1);  // the first 25 bytes
}

}  // namespace
