// The library is unloaded while its event listeners run: their threads must be stopped
// and joined, neither hanging the unload nor running on in unmapped code.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <thread>

#include "kvsdk.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

namespace {

using namespace std::chrono_literals;

std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

class loaded_library {
public:
    loaded_library() : handle_(::dlopen(KVSDK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~loaded_library() { unload(); }
    bool loaded() const { return handle_ != nullptr; }
    template <typename F> F* function(const char* name) {
        return reinterpret_cast<F*>(::dlsym(handle_, name));
    }
    void unload() {
        if (handle_ != nullptr)
            ::dlclose(handle_);
        handle_ = nullptr;
    }

private:
    void* handle_;
};

// Initialises the reader behind `path` and subscribes to all its events.
void subscribe_through(loaded_library& library, const std::string& path) {
    const auto init = library.function<decltype(KV_InitDevice)>("KV_InitDevice");
    const auto subscribe = library.function<decltype(KV_Subscribe)>("KV_Subscribe");
    ASSERT_NE(init, nullptr);
    ASSERT_NE(subscribe, nullptr);
    const _KV_ENDPOINT endpoint{ET_SERIAL, path.c_str()};
    ASSERT_EQ(init(&endpoint, 0), KV_SUCCESS);
    std::uint32_t handle = 0;
    ASSERT_EQ(subscribe(&handle, &endpoint, 0, 0xFFFFFFFFu, -1), KV_SUCCESS);
}

TEST(LibraryUnload, StopsListenersOfAnsweringAndSilentReaders) {
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent reader" : "answering reader");
        kvsim::simulated_bus bus;
        auto& reader = bus.attach(0);
        kvsim::pty_reader pty(bus);
        const auto threads = thread_count();
        {
            loaded_library library;
            ASSERT_TRUE(library.loaded()) << ::dlerror();
            // From a thread of its own: a thread that used the library's thread-local state
            // keeps the library loaded for as long as it lives.
            std::thread([&] { subscribe_through(library, pty.path()); }).join();
            EXPECT_GT(thread_count(), threads) << "the listener runs";
            std::this_thread::sleep_for(300ms);
            if (silent) {
                const auto hold = bus.hold();
                reader.faults().silent = true;
            }
            std::this_thread::sleep_for(200ms);
            library.unload();
        }
        EXPECT_EQ(thread_count(), threads) << "the listener thread was joined";
        EXPECT_EQ(::dlopen(KVSDK_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr)
            << "the library was unloaded";
    }
}

TEST(LibraryUnload, ProcessExitsWithLiveListeners) {
    EXPECT_EXIT(
        {
            kvsim::simulated_bus bus;
            bus.attach(0);
            kvsim::pty_reader pty(bus);
            loaded_library library;
            if (!library.loaded())
                std::_Exit(2);
            subscribe_through(library, pty.path());
            std::this_thread::sleep_for(300ms);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
