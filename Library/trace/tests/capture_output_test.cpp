// The capture file as each system writes it: the section header first, every record at once,
// a new capture replacing an old file, and a path that cannot be made refused.
#include "trace/capture_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using kv::trace::capture_file;
using kv::trace::frame_record;

// A file that cannot be opened gives an empty vector, so the size checks below fail instead of
// throwing.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a 32-bit word low byte first: the bytes 01 02 03 04 give 0x04030201. The top byte is cast
// to unsigned before the 24-bit shift so that a byte of 0x80 or more does not shift into the sign
// of an int.
std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

class CaptureOutput : public ::testing::Test {
protected:
    // Each test gets a folder named after itself so that no two tests share files. The destructor
    // removes the folder with everything left in it.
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
    // A minimal pcapng section header block is 28 bytes: type, length, byte-order magic, two
    // version halves, a 64-bit section length and the trailing length. The magic follows the type
    // and length words, so it sits at offset 8.
    ASSERT_GE(header_only.size(), 28u);
    EXPECT_EQ(u32_at(header_only, 0), kv::trace::pcapng::section_header_block);
    EXPECT_EQ(u32_at(header_only, 8), kv::trace::pcapng::byte_order_magic);

    // These bytes are only searched for as they are. Finding them anywhere in the file shows that
    // record wrote the frame through without waiting for close.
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
    // A record after close must neither throw nor write. The size check shows that nothing was
    // appended.
    capture.record("COM7", frame);
    EXPECT_EQ(read_file(path).size(), recorded.size()) << "records after close are dropped";
}

// An old file of 4096 bytes is longer than a bare header. A shorter file that starts with a
// section header shows that it was replaced from its first byte, not appended to.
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
    // The parent folders do not exist, so the file cannot be created and the constructor must
    // throw std::system_error.
    EXPECT_THROW(capture_file((folder / "no" / "such" / "folder.pcapng").string(), false), std::system_error);
}

#ifndef _WIN32
// A snapshot of a file through any links. A missing file is the all-default value, so two
// snapshots of a missing file compare equal.
struct file_state {
    bool exists = false;
    std::string content;
    mode_t mode = 0;
    uid_t owner = 0;
    bool operator==(const file_state&) const = default;
};

// stat follows links, so a link is reported as the file it points to. A dangling link counts as
// missing.
file_state state_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    const auto bytes = read_file(path);
    return {true, std::string(bytes.begin(), bytes.end()), info.st_mode, info.st_uid};
}

// What a capture does to the name it is given, whatever was planted there: a link is replaced
// by a new file of our own, never written through, and a file someone else made stays theirs;
// a directory, FIFO or device is refused without waiting.
TEST_F(CaptureOutput, PlantedNamesAreReplacedOrRefusedAndNothingElseChanges) {
    // A folder beside the capture's own, where a planted link can point. victim and stranger are
    // the files that must come out of every case unchanged.
    const auto outside = folder / "outside";
    std::filesystem::create_directories(outside);
    const auto victim = outside / "victim.pcapng";
    const auto stranger = folder / "stranger.pcapng";
    struct plant_case {
        const char* name;
        std::function<void(const std::filesystem::path&)> plant;
        // -1 stands for capture_error::not_regular_file. A positive value is an errno expected in
        // the generic category.
        int refused; // 0: the capture is made; else the error it is refused with
    };
    const auto other_owner = [](const std::filesystem::path& path) {
        // As root the file is handed to nobody; otherwise it is already someone's own.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
    };
    // The cases run in this order and each one leaves the name empty for the next.
    const plant_case cases[] = {
        {"dangling link",
         [&](const auto& at) { std::filesystem::create_symlink(outside / "new.pcapng", at); }, 0},
        {"link to another folder's file",
         [&](const auto& at) {
             std::ofstream(victim) << "their capture";
             std::filesystem::permissions(victim, std::filesystem::perms(0644));
             std::filesystem::create_symlink(victim, at);
         },
         0},
        {"link to a file of another owner",
         [&](const auto& at) {
             std::ofstream(victim) << "their capture";
             other_owner(victim);
             std::filesystem::create_symlink(victim, at);
         },
         0},
        {"file of another owner",
         [&](const auto& at) {
             std::ofstream(at) << "their capture";
             std::filesystem::permissions(at, std::filesystem::perms(0644));
             other_owner(at);
             // A second name keeps their file reachable once ours has taken the name.
             std::filesystem::create_hard_link(at, stranger);
         },
         0},
        {"FIFO", [](const auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, -1},
        {"directory", [](const auto& at) { std::filesystem::create_directory(at); }, EISDIR},
    };
    // Every case plants at the same name, capture.pcapng, and removes the name, victim and
    // stranger at the end of the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto at = folder / "capture.pcapng";
        c.plant(at);
        const auto victim_before = state_of(victim);
        const auto stranger_before = state_of(stranger);
        struct stat planted {};
        // lstat records the planted entry itself, not a link's target, so the inode checks below
        // compare against what was planted.
        ASSERT_EQ(::lstat(at.c_str(), &planted), 0);
        try {
            capture_file capture(at.string(), true);
            EXPECT_EQ(c.refused, 0) << "made a capture";
            struct stat made {};
            ASSERT_EQ(::lstat(at.c_str(), &made), 0);
            EXPECT_TRUE(S_ISREG(made.st_mode));
            // Only the permission bits are compared; the file-type bits are masked off.
            EXPECT_EQ(made.st_mode & 07777, 0600u);
            EXPECT_EQ(made.st_uid, ::geteuid());
            // A new inode shows that the name now holds a new file, not a truncated link target or
            // hard-linked file.
            EXPECT_NE(made.st_ino, planted.st_ino) << "a new file, not the one that was there";
            EXPECT_EQ(u32_at(read_file(at), 0), kv::trace::pcapng::section_header_block);
        } catch (const std::system_error& e) {
            EXPECT_NE(c.refused, 0) << e.what();
            // A positive refusal must be that errno in the generic category; -1 must be the
            // capture's own category.
            if (c.refused > 0)
                EXPECT_EQ(e.code(), std::error_code(c.refused, std::generic_category()));
            else
                EXPECT_EQ(e.code(), kv::trace::capture_error::not_regular_file);
            struct stat kept {};
            ASSERT_EQ(::lstat(at.c_str(), &kept), 0);
            EXPECT_EQ(kept.st_ino, planted.st_ino) << "what was there is kept";
        }
        // The dangling link points at this name, so its absence shows that nothing was created
        // through the link.
        EXPECT_FALSE(std::filesystem::exists(outside / "new.pcapng")) << "nothing made through a link";
        EXPECT_EQ(state_of(victim), victim_before);
        EXPECT_EQ(state_of(stranger), stranger_before);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            left.push_back(entry.path().filename().string());
        // Temporary names are the capture's name plus a dot and a random suffix. One left behind
        // would appear here after a failed or successful open.
        EXPECT_EQ(std::count_if(left.begin(), left.end(),
                                [](const std::string& name) { return name.starts_with("capture.pcapng."); }),
                  0)
            << "no temporary file is left behind";
        // remove_all because the directory case leaves a directory at the name.
        std::filesystem::remove_all(at);
        std::filesystem::remove(victim);
        std::filesystem::remove(stranger);
    }
}

// A device is refused without being opened or changed (once its mode was set to 0600).
TEST(CaptureOutputDevice, DeviceNodeIsRefusedUntouched) {
    struct stat before {};
    ASSERT_EQ(::stat("/dev/null", &before), 0);
    try {
        // /dev/null exists on every system this test builds for. lstat sees a character device
        // there, so the capture is refused before anything is opened.
        capture_file capture("/dev/null", false);
        ADD_FAILURE() << "a capture on /dev/null";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), kv::trace::capture_error::not_regular_file);
        // The text comes from the capture error category's message, whatever the code's value.
        EXPECT_EQ(e.code().message(), "not a regular file (a FIFO, device or socket)");
    }
    struct stat after {};
    ASSERT_EQ(::stat("/dev/null", &after), 0);
    // Mode and owner must be unchanged, so the device was never opened or chmodded by the refused
    // capture.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
}
#endif

} // namespace
