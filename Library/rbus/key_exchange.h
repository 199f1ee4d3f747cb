// Diffie-Hellman agreement over a small prime that keys a device's cipher.
#pragma once

#include <cstdint>
#include <memory>

#include "communication/abstract_io_interface.h"
#include "errors/api_error.h"
#include "rbus/device_cipher.h"

namespace kv::rbus {

// Uniform integers for the exchange; replaceable so tests can fix the numbers.
class random_source {
public:
    virtual ~random_source() = default;
    // A uniformly drawn value in [low, high].
    virtual std::uint32_t uniform(std::uint32_t low, std::uint32_t high) = 0;
};

// The system's entropy source.
random_source& system_random();

std::uint64_t mod_pow(std::uint64_t base, std::uint64_t exponent, std::uint64_t modulus) noexcept;
bool probably_prime(std::uint32_t n, random_source& random);
// A random odd number in [low, high], stepped by 2 to the next probable prime (may pass high).
std::uint32_t random_prime(std::uint32_t low, std::uint32_t high, random_source& random);

struct key_exchange_parameters {
    std::uint16_t g;
    std::uint16_t p;
    std::uint16_t secret;
    std::uint16_t public_value; // g^secret mod p
};

key_exchange_parameters draw_key_exchange_parameters(random_source& random);

constexpr unsigned key_exchange_timeout_ms = 1000;

struct key_exchange_result {
    kv::errors::api_error error;
    device_cipher cipher; // valid when error is success
};

// Runs command 1 with the reader at `address`. Device refusals come back as the result's
// error; communication failures are raised as api_exception.
key_exchange_result exchange_keys(communication::basic_connection& connection, std::uint8_t address,
                                  random_source& random = system_random());

} // namespace kv::rbus
