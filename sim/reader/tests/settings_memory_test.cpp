#include <gtest/gtest.h>

#include <thread>

#include "reader/settings_memory.h"

namespace {

using kvsim::settings_memory;

TEST(SettingsMemory, WritesNeedUnlockAndBecomePermanentOnlyOnCommit) {
    settings_memory memory(2);
    settings_memory::block data{};
    data.fill(0x33);
    EXPECT_EQ(memory.write(1, 0, data), settings_memory::code_not_waiting);
    EXPECT_EQ(memory.unlock(1234), settings_memory::code_invalid_pin);
    ASSERT_EQ(memory.unlock(0), settings_memory::code_ok);
    ASSERT_EQ(memory.write(1, 4, data), settings_memory::code_ok);
    EXPECT_EQ(memory.write(1, 5, data), settings_memory::code_out_of_range);
    EXPECT_EQ(memory.write(0, 4, data), settings_memory::code_out_of_range);
    EXPECT_EQ(memory.write(2, 0, data), settings_memory::code_out_of_range);
    EXPECT_EQ(memory.stored_block(1, 4)[0], 0) << "not committed yet";
    settings_memory::block back{};
    ASSERT_EQ(memory.read(1, 4, back), settings_memory::code_ok);
    EXPECT_EQ(back, data) << "reads see the working copy while unlocked";
    EXPECT_EQ(memory.commit(7), settings_memory::code_invalid_pin);
    ASSERT_EQ(memory.commit(0), settings_memory::code_ok);
    EXPECT_EQ(memory.stored_block(1, 4), data);
    EXPECT_EQ(memory.write(1, 4, data), settings_memory::code_not_waiting) << "commit closes the window";
}

TEST(SettingsMemory, ThePinIsTheWordOfTheSettingsRecord) {
    settings_memory memory(0);
    ASSERT_EQ(memory.unlock(0), settings_memory::code_ok);
    settings_memory::block record{};
    ASSERT_EQ(memory.read(0, 0, record), settings_memory::code_ok);
    EXPECT_EQ(record[1], 0) << "bus address";
    EXPECT_EQ(record[2], 26);
    record[5] = 0x39;
    record[6] = 0x30;
    ASSERT_EQ(memory.write(0, 0, record), settings_memory::code_ok);
    ASSERT_EQ(memory.commit(0), settings_memory::code_ok) << "the old PIN commits";
    EXPECT_EQ(memory.pin(), 0x3039);
    EXPECT_EQ(memory.unlock(0), settings_memory::code_invalid_pin);
    EXPECT_EQ(memory.unlock(0x3039), settings_memory::code_ok);
}

TEST(SettingsMemory, LapsedWindowDropsUncommittedWrites) {
    settings_memory memory(0);
    memory.window = std::chrono::milliseconds(30);
    ASSERT_EQ(memory.unlock(0), settings_memory::code_ok);
    settings_memory::block data{};
    data.fill(0x44);
    ASSERT_EQ(memory.write(1, 0, data), settings_memory::code_ok);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(memory.commit(0), settings_memory::code_not_waiting);
    settings_memory::block back{};
    ASSERT_EQ(memory.read(1, 0, back), settings_memory::code_ok);
    EXPECT_EQ(back[0], 0);
}

} // namespace
