// The program at work on a slow disk: the message of a load and of a save shows while it
// runs, the clock goes on meanwhile, and keys typed then are handled afterwards, in order.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/machine/keys.h"
#include "machine.h"

namespace {

TEST(SlowDisk, LoadAndSaveShowTheirMessageWhileTheClockGoesOn) {
  temp_dir d;
  std::string file;
  for (int i = 0; i < 20000; ++i) {  // 2.4 MB: a few blocks to read and to write
    char name[16];
    std::snprintf(name, sizeof name, "N%05d", i);
    file += record(name);
  }
  write_file(d.file("big.dbf"), file);
  hl::reset();
  struct seen { std::string msg, clock; };
  std::vector<seen> at_blocks;
  // Every block takes a second; Down, D and S are typed while the first one is read.
  hl::slow_files(1000, [&] {
    if (at_blocks.empty()) hl::keys({pc::key::DOWN, 'D', 'S'});
    at_blocks.push_back({hl::text(3, 25, 31), hl::text(72, 2, 8)});
  });
  run_program({d.file("big.dbf")});

  std::vector<seen> loading, saving;
  for (const auto &b : at_blocks)
    (b.msg == std::string(msg_loading, 31) ? loading : saving).push_back(b);
  ASSERT_GE(loading.size(), 2u);
  ASSERT_GE(saving.size(), 1u);
  for (const auto &b : saving) EXPECT_EQ(b.msg, std::string(msg_saving_file, 31));
  for (std::size_t i = 1; i < at_blocks.size(); ++i)
    EXPECT_LT(at_blocks[i - 1].clock, at_blocks[i].clock) << "block " << i;
  EXPECT_EQ(loading.front().clock, "00:00:01");
  // Down, then D deleted the second record, then S saved the rest.
  EXPECT_EQ(read_file(d.file("big.dbf")), file.substr(0, RECLEN) + file.substr(2 * RECLEN));
  EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_clear, 31));
}

}  // namespace
