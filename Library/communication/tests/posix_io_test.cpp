#include "communication/posix_io.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using communication::detail::io_status;
using communication::detail::monotonic_clock;
using communication::detail::write_until;

// A non-blocking pipe whose write end is full until someone drains it.
class FullPipe : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0);
        const std::vector<std::uint8_t> chunk(4096, 0x55);
        while (::write(fds_[1], chunk.data(), chunk.size()) > 0) {
        }
        ASSERT_EQ(errno, EAGAIN);
    }
    void TearDown() override {
        close_end(0);
        close_end(1);
    }
    void close_end(int end) {
        if (fds_[end] >= 0)
            ::close(fds_[end]);
        fds_[end] = -1;
    }
    void drain() {
        std::uint8_t sink[4096];
        while (::read(fds_[0], sink, sizeof sink) > 0) {
        }
    }
    int write_end() const { return fds_[1]; }

    const std::vector<std::uint8_t> bytes_ = std::vector<std::uint8_t>(100, 0xA5);

private:
    int fds_[2] = {-1, -1};
};

TEST_F(FullPipe, WaitsForRoomAndWritesEverything) {
    std::thread reader([this] {
        std::this_thread::sleep_for(30ms);
        drain();
    });
    const auto result = write_until(write_end(), bytes_.data(), bytes_.size(), monotonic_clock::now() + 5s);
    reader.join();
    EXPECT_EQ(result.status, io_status::ok);
    EXPECT_EQ(result.count, bytes_.size());
}

TEST_F(FullPipe, NoRoomUntilGivingUpIsATimeOut) {
    const auto start = monotonic_clock::now();
    const auto result = write_until(write_end(), bytes_.data(), bytes_.size(), start + 50ms);
    EXPECT_EQ(result.status, io_status::timed_out);
    EXPECT_EQ(result.count, 0u);
    EXPECT_GE(monotonic_clock::now() - start, 50ms);
}

TEST_F(FullPipe, CompletionDeadlineFirstEndsTheWriteAsDone) {
    const auto start = monotonic_clock::now();
    const auto done_early = write_until(write_end(), bytes_.data(), bytes_.size(), start + 5s, start + 30ms);
    EXPECT_EQ(done_early.status, io_status::ok);
    EXPECT_EQ(done_early.count, 0u);
    EXPECT_LT(monotonic_clock::now() - start, 5s);

    // Giving up first still wins over a later completion.
    const auto later = monotonic_clock::now();
    EXPECT_EQ(write_until(write_end(), bytes_.data(), bytes_.size(), later + 30ms, later + 5s).status,
              io_status::timed_out);
}

TEST_F(FullPipe, FailingWriteReportsAFailure) {
    std::signal(SIGPIPE, SIG_IGN);
    close_end(0);
    EXPECT_EQ(write_until(write_end(), bytes_.data(), bytes_.size(), monotonic_clock::now() + 5s).status,
              io_status::failed);
    EXPECT_EQ(write_until(-1, bytes_.data(), bytes_.size(), monotonic_clock::now() + 5s).status,
              io_status::failed);
}

} // namespace
