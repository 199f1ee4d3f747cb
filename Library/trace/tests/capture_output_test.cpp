// The capture file as each system writes it: the section header first, every record at once,
// a new capture truncating an old file, and a path that cannot be made refused.
#include "trace/capture_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

using kv::trace::capture_file;
using kv::trace::frame_record;

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

class CaptureOutput : public ::testing::Test {
protected:
    CaptureOutput() {
        folder =
            std::filesystem::temp_directory_path() /
            ("kv_capture_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder);
    }
    ~CaptureOutput() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
};

TEST_F(CaptureOutput, RecordsReachTheFileAsTheyAreMade) {
    const auto path = folder / "line.pcapng";
    capture_file capture(path.string(), false);
    const auto header_only = read_file(path);
    ASSERT_GE(header_only.size(), 28u);
    EXPECT_EQ(u32_at(header_only, 0), kv::trace::pcapng::section_header_block);
    EXPECT_EQ(u32_at(header_only, 8), kv::trace::pcapng::byte_order_magic);

    const std::uint8_t wire[] = {0x55, 0x04, 0x0F, 0xA1, 0x5A};
    frame_record frame;
    frame.wire = wire;
    frame.wire_length = sizeof wire;
    capture.record("COM7", frame);
    // Not buffered: the packet is in the file before the capture is closed.
    const auto recorded = read_file(path);
    ASSERT_GT(recorded.size(), header_only.size());
    const std::vector<std::uint8_t> wanted(std::begin(wire), std::end(wire));
    EXPECT_NE(std::search(recorded.begin(), recorded.end(), wanted.begin(), wanted.end()), recorded.end());

    capture.close();
    capture.record("COM7", frame);
    EXPECT_EQ(read_file(path).size(), recorded.size()) << "records after close are dropped";
}

TEST_F(CaptureOutput, NewCaptureTruncatesAnOldFile) {
    const auto path = folder / "again.pcapng";
    {
        std::ofstream old(path, std::ios::binary);
        old << std::string(4096, 'x');
    }
    capture_file capture(path.string(), false);
    const auto bytes = read_file(path);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_LT(bytes.size(), 4096u);
    EXPECT_EQ(u32_at(bytes, 0), kv::trace::pcapng::section_header_block);
}

TEST_F(CaptureOutput, PathThatCannotBeMadeIsRefused) {
    EXPECT_THROW(capture_file((folder / "no" / "such" / "folder.pcapng").string(), false), std::system_error);
}

} // namespace
