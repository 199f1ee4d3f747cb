// The integrator's example programs, run as the integrator runs them: each in a process of its
// own against simulated readers on a pseudo-terminal, its output read as a person would.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "reader/cards/simple_cards.h"
#include "reader/pty_reader.h"
#include "reader/reader_peripherals.h"
#include "reader/simulated_bus.h"
#include "test_folder.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// One example program with its standard output on a pipe.
class example_run {
public:
    explicit example_run(std::vector<std::string> arguments) {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output_fd_ = out[0];
        if (spawned != 0)
            throw std::runtime_error("cannot start " + arguments[0]);
    }
    ~example_run() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_fd_);
    }
    example_run(const example_run&) = delete;
    example_run& operator=(const example_run&) = delete;

    // Reads until `text` has been printed; false when the program ended or time ran out first.
    bool wait_for(const std::string& text, std::chrono::milliseconds limit = 10s) {
        const auto deadline = clock_type::now() + limit;
        while (output_.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
            if (left.count() <= 0 || !read_some(static_cast<int>(left.count())))
                return false;
        }
        return true;
    }

    // Reads to the end and returns the exit status (-1 when it did not end in time or was killed).
    int finish(std::chrono::milliseconds limit = 20s) {
        const auto deadline = clock_type::now() + limit;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
            if (left.count() <= 0)
                return -1;
            if (!read_some(static_cast<int>(left.count())))
                break;
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void signal(int number) { ::kill(pid_, number); }
    const std::string& output() const noexcept { return output_; }

private:
    // False at the end of the output or when nothing came within `timeout_ms`.
    bool read_some(int timeout_ms) {
        pollfd p{output_fd_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0)
            return false;
        char bytes[512];
        const ssize_t n = ::read(output_fd_, bytes, sizeof bytes);
        if (n <= 0)
            return false;
        output_.append(bytes, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int output_fd_ = -1;
    std::string output_;
};

// A reader at bus address 0 on a simulated line behind a pseudo-terminal.
class Examples : public ::testing::Test {
protected:
    Examples() : reader(bus.attach(0)), line(bus) { reader.pin_states() = 0x0E; }

    kvsim::simulated_bus bus;
    kvsim::simulated_reader& reader;
    kvsim::pty_reader line;
};

TEST_F(Examples, ListReadersShowsTheIdentityOfTheReaderOnANamedPort) {
    const auto& id = reader.identity();
    example_run run({KV_EXAMPLE_LIST_READERS, line.path()});
    ASSERT_EQ(run.finish(), 0) << run.output();
    // Only the named port: the machine's own ports are left alone.
    EXPECT_EQ(run.output(), "serial " + line.path() + "\n  reader 0: serial " + std::to_string(id.serial) +
                                ", type " + std::to_string(id.device_type) + ", firmware " +
                                std::to_string(id.firmware >> 8) + "." + std::to_string(id.firmware & 0xFF) +
                                "\n");
}

TEST_F(Examples, ListReadersReportsALineWithoutAReaderAtAddressZero) {
    bus.detach(0);
    example_run run({KV_EXAMPLE_LIST_READERS, line.path()});
    ASSERT_EQ(run.finish(), 0) << run.output();
    EXPECT_EQ(run.output(), "serial " + line.path() + "\n  no reader (result 11)\n");
}

TEST_F(Examples, WatchEventsPrintsACardPlacedAndRemovedThenStopsAtItsCount) {
    example_run run({KV_EXAMPLE_WATCH_EVENTS, "--count", "2", line.path()});
    ASSERT_TRUE(run.wait_for("watching " + line.path() + ", reader 0\n")) << run.output();
    {
        const auto hold = bus.hold();
        reader.state().place(std::make_shared<kvsim::cards::ultralight>(
            std::vector<std::uint8_t>{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    }
    ASSERT_TRUE(run.wait_for("uid 04112233445566\n")) << run.output();
    {
        const auto hold = bus.hold();
        reader.state().remove();
    }
    ASSERT_EQ(run.finish(), 0) << run.output();
    const auto placed = run.output().find("card placed: type ");
    const auto removed = run.output().find("card removed\n");
    ASSERT_NE(placed, std::string::npos) << run.output();
    EXPECT_NE(removed, std::string::npos) << run.output();
    EXPECT_LT(placed, removed);
}

TEST_F(Examples, WatchEventsEndsCleanlyOnSigtermAndSigint) {
    for (const int stop : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(stop);
        example_run run({KV_EXAMPLE_WATCH_EVENTS, line.path()});
        ASSERT_TRUE(run.wait_for("watching ")) << run.output();
        run.signal(stop);
        EXPECT_EQ(run.finish(5s), 0) << run.output();
    }
}

TEST_F(Examples, WatchEventsSaysWhyItCannotStart) {
    bus.detach(0);
    example_run run({KV_EXAMPLE_WATCH_EVENTS, "--count", "1", line.path()});
    EXPECT_EQ(run.finish(), 1);
    EXPECT_EQ(run.output(), "") << "the failure goes to standard error";
}

class UpdateFirmwareExample : public Examples {
protected:
    std::string write_image(std::size_t size) {
        image.resize(size);
        for (std::size_t n = 0; n < size; ++n)
            image[n] = static_cast<std::uint8_t>(n * 7 + 3);
        const auto path = (folder / "image.bin").string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        return path;
    }

    kv::testing::test_folder scratch{"kv_examples"};
    const std::filesystem::path& folder = scratch.path();
    std::vector<std::uint8_t> image;
};

TEST_F(UpdateFirmwareExample, DrawsTheProgressAndLoadsTheImage) {
    const auto path = write_image(51 * 32 + 5); // 52 blocks: one progress bar at 50
    example_run run({KV_EXAMPLE_UPDATE_FIRMWARE, line.path(), path});
    ASSERT_EQ(run.finish(60s), 0) << run.output();
    const std::string bar50 = "[" + std::string(38, '#') + ".." + "] 50/52\n";
    const auto& out = run.output();
    EXPECT_EQ(out.find("switching to the boot loader, 52 blocks to send\n"), 0u) << out;
    EXPECT_NE(out.find(bar50), std::string::npos) << out;
    EXPECT_NE(out.find("[" + std::string(40, '#') + "] 52/52 done\n"), std::string::npos) << out;
    EXPECT_NE(out.find("result 0: the reader took the new firmware"), std::string::npos) << out;
    const auto hold = bus.hold();
    EXPECT_EQ(kvsim::peripherals_of(reader).boot.image(), image);
}

TEST_F(UpdateFirmwareExample, ExplainsEachRefusal) {
    struct refusal {
        const char* name;
        bool image_exists;
        std::optional<std::uint8_t> boot_refuses;
        const char* explained;
    };
    const refusal cases[] = {
        {"missing image", false, std::nullopt,
         "result 34: the image file cannot be read (missing, not a regular file, or no permission)\n"},
        {"image for another model", true, kvsim::boot_loader::code_wrong_model,
         "result 33: the image is not meant for this reader model\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = c.image_exists ? write_image(100) : (folder / "missing.bin").string();
        {
            const auto hold = bus.hold();
            kvsim::peripherals_of(reader).boot.refuse_enter = c.boot_refuses;
        }
        example_run run({KV_EXAMPLE_UPDATE_FIRMWARE, line.path(), path});
        EXPECT_EQ(run.finish(), 1) << run.output();
        EXPECT_NE(run.output().find(c.explained), std::string::npos) << run.output();
    }
}

} // namespace
