// Cost of the frame codec and the device cipher on one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "rbus/device_cipher.h"
#include "rbus/rbus_codec.h"

namespace {

using kv::rbus::rbus_message;

rbus_message request_of(std::size_t payload) {
    rbus_message m(1, 27);
    for (std::size_t n = 0; n < payload; ++n)
        m.put_u8(static_cast<std::uint8_t>(n));
    return m;
}

void BM_EncodePlain(benchmark::State& state) {
    const auto m = request_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::rbus::encode(m, nullptr));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_EncodePlain)->Arg(0)->Arg(18)->Arg(255);

void BM_EncodeEnciphered(benchmark::State& state) {
    const auto m = request_of(static_cast<std::size_t>(state.range(0)));
    auto cipher = kv::rbus::device_cipher::from_key(0x5A);
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::rbus::encode(m, &cipher));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_EncodeEnciphered)->Arg(18)->Arg(255);

void BM_DecodeEnciphered(benchmark::State& state) {
    const auto m = request_of(static_cast<std::size_t>(state.range(0)));
    auto sender = kv::rbus::device_cipher::from_key(0x5A);
    auto receiver = sender;
    std::vector<std::vector<std::uint8_t>> frames;
    for (int n = 0; n < 1024; ++n)
        frames.push_back(kv::rbus::encode(m, &sender));
    std::size_t next = 0;
    for (auto _ : state) {
        auto frame = frames[next];
        benchmark::DoNotOptimize(kv::rbus::decode(frame.data(), frame.size(), &receiver));
        if (++next == frames.size()) {
            state.PauseTiming();
            next = 0;
            frames.clear();
            for (int n = 0; n < 1024; ++n)
                frames.push_back(kv::rbus::encode(m, &sender));
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_DecodeEnciphered)->Arg(18)->Arg(255);

void BM_Cipher(benchmark::State& state) {
    auto cipher = kv::rbus::device_cipher::from_key(0x37);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0xA5);
    for (auto _ : state) {
        cipher.apply(data.data(), data.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_Cipher)->Arg(16)->Arg(256);

} // namespace
