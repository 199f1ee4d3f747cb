#include <gtest/gtest.h>

#include <deque>

#include "rbus/key_exchange.h"

namespace {

using namespace kv::rbus;

// Replays fixed draws, then falls back to the low end of each range.
class scripted_random final : public random_source {
public:
    explicit scripted_random(std::deque<std::uint32_t> values) : values_(std::move(values)) {}
    std::uint32_t uniform(std::uint32_t low, std::uint32_t high) override {
        if (values_.empty())
            return low;
        const auto v = values_.front();
        values_.pop_front();
        return v < low ? low : (v > high ? high : v);
    }

private:
    std::deque<std::uint32_t> values_;
};

TEST(KeyExchange, ModPow) {
    EXPECT_EQ(mod_pow(5, 3, 13), 8u);
    EXPECT_EQ(mod_pow(2, 0, 101), 1u);
    EXPECT_EQ(mod_pow(250, 250, 251), mod_pow(250 % 251, 250, 251));
    EXPECT_EQ(mod_pow(3, 250, 251), 1u); // Fermat
}

TEST(KeyExchange, PrimalityOfSmallNumbers) {
    auto& random = system_random();
    for (std::uint32_t n : {2u, 3u, 5u, 101u, 251u, 257u})
        EXPECT_TRUE(probably_prime(n, random)) << n;
    for (std::uint32_t n : {0u, 1u, 4u, 9u, 221u, 249u})
        EXPECT_FALSE(probably_prime(n, random)) << n;
}

TEST(KeyExchange, PrimeSearchStepsToTheNextPrime) {
    scripted_random random({114}); // 114 | 1 = 115, next prime 127
    EXPECT_EQ(random_prime(101, 251, random), 127u);
    scripted_random above({251});
    EXPECT_EQ(random_prime(101, 251, above), 251u);
}

TEST(KeyExchange, DrawnParametersStayInTheirRanges) {
    for (int round = 0; round < 200; ++round) {
        const auto k = draw_key_exchange_parameters(system_random());
        EXPECT_GE(k.p, 101);
        EXPECT_LE(k.p, 257); // the search may step past 251
        EXPECT_GE(k.g, 2);
        EXPECT_GE(k.secret, 2);
        EXPECT_EQ(k.public_value, mod_pow(k.g, k.secret, k.p));
    }
}

TEST(KeyExchange, BothSidesAgreeOnTheKey) {
    const auto k = draw_key_exchange_parameters(system_random());
    const std::uint32_t reader_secret = 17;
    const auto b = mod_pow(k.g, reader_secret, k.p);
    EXPECT_EQ(mod_pow(b, k.secret, k.p), mod_pow(k.public_value, reader_secret, k.p));
}

} // namespace
