// Every in-process test ends with the list freed, whatever it left there and however it
// ended, so no test needs to free it itself and the leak checker sees each test clean.
#include <gtest/gtest.h>

#include "machine.h"

namespace {
struct free_after_each : testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo &) override { free_list(); }
};

// gtest's main keeps the listeners appended before it runs; the list owns this one.
const bool installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new free_after_each);
  return true;
}();
}  // namespace
