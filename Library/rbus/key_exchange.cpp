#include "rbus/key_exchange.h"

#include <mutex>
#include <random>

#include "rbus/device_codes.h"
#include "rbus/exchange.h"
#include "rbus/rbus_command.h"

namespace kv::rbus {
namespace {

class device_random final : public random_source {
public:
    std::uint32_t uniform(std::uint32_t low, std::uint32_t high) override {
        std::uniform_int_distribution<std::uint32_t> distribution(low, high);
        std::lock_guard lock(mutex_);
        return distribution(device_);
    }

private:
    std::mutex mutex_;
    std::random_device device_;
};

} // namespace

random_source& system_random() {
    // Shared under a lock rather than per thread: a thread-local object would keep the
    // library mapped after the host unloads it, until that thread ends.
    static device_random random;
    return random;
}

std::uint64_t mod_pow(std::uint64_t base, std::uint64_t exponent, std::uint64_t modulus) noexcept {
    std::uint64_t result = 1 % modulus;
    base %= modulus;
    while (exponent != 0) {
        if (exponent & 1u)
            result = result * base % modulus;
        base = base * base % modulus;
        exponent >>= 1;
    }
    return result;
}

bool probably_prime(std::uint32_t n, random_source& random) {
    if (n < 2)
        return false;
    if (n < 4)
        return true;
    if (n % 2 == 0)
        return false;
    for (int round = 0; round < 5; ++round) {
        const std::uint32_t a = random.uniform(2, n - 2);
        if (mod_pow(a, n - 1, n) != 1)
            return false;
    }
    return true;
}

std::uint32_t random_prime(std::uint32_t low, std::uint32_t high, random_source& random) {
    std::uint32_t candidate = random.uniform(low, high) | 1u;
    while (!probably_prime(candidate, random))
        candidate += 2;
    return candidate;
}

key_exchange_parameters draw_key_exchange_parameters(random_source& random) {
    key_exchange_parameters k{};
    k.p = static_cast<std::uint16_t>(random_prime(101, 251, random));
    k.g = static_cast<std::uint16_t>(random_prime(2, k.p - 2u, random));
    k.secret = static_cast<std::uint16_t>(random_prime(2, k.p - 2u, random));
    k.public_value = static_cast<std::uint16_t>(mod_pow(k.g, k.secret, k.p));
    return k;
}

key_exchange_result exchange_keys(communication::basic_connection& connection, std::uint8_t address,
                                  random_source& random) {
    const auto k = draw_key_exchange_parameters(random);
    rbus_message request(address, command_code(rbus_command::key_exchange));
    request.put_u16(k.g).put_u16(k.p).put_u16(k.public_value);
    auto reply = exchange(connection, nullptr, request, key_exchange_timeout_ms);
    if (reply.is_error())
        return {reply_error(reply, error_style::short_code), {}};
    const std::uint16_t b = reply.take_u16();
    const auto key = static_cast<std::uint8_t>(mod_pow(b, k.secret, k.p) & 0xFFu);
    return {kv::errors::api_error::success, device_cipher::from_key(key)};
}

} // namespace kv::rbus
