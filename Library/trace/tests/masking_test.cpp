// Which bytes of which frames a capture masks: frames recorded directly, read back by tshark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rbus/frame_trace.h"
#include "rbus/rbus_codec.h"
#include "rbus/rbus_command.h"
#include "trace/capture_file.h"
#include "tshark_fields.h"

namespace {

using bytes = std::vector<std::uint8_t>;
using kv::rbus::rbus_command;
using kv::trace::direction;

bytes repeat(std::size_t n, std::uint8_t value) {
    return bytes(n, value);
}

// Concatenates the parts in order: {{1, 2}, {3}} gives 01 02 03.
bytes join(std::initializer_list<bytes> parts) {
    bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Lowercase, two characters per byte, the form tshark prints a payload in: {0x0F, 0xA0} gives
// "0fa0".
std::string hex(const bytes& b) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const auto byte : b) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// Builds the wire frame for a header byte and payload; the same encoder serves for requests and
// replies.
bytes frame_of(std::uint8_t header, const bytes& payload) {
    return kv::rbus::encode(kv::rbus::rbus_message::from_header(header, payload), nullptr);
}

// masked is the payload tshark must show when secrets are not kept; when they are kept, payload
// itself is expected.
struct mask_case {
    const char* name;
    direction way;
    std::uint8_t header;
    bytes request_payload; // of the request a reply answers; the frame's own for a request
    bytes payload;
    bytes masked;
};

// The header byte is the command's code with the bus address bits for address 1 set.
std::uint8_t code(rbus_command c) {
    return static_cast<std::uint8_t>(kv::rbus::command_code(c) | 0x20); // bus address 1
}

TEST(TraceMasking, SecretFieldsAreZeroedOnlyWhereTheyAre) {
    if (kv::testing::tshark_path().empty())
        GTEST_SKIP() << "tshark is not installed";
    // A 3-byte prefix, then block bytes; block bytes 5 and 6 land at payload indices 8 and 9
    // (0xAA, 0xBB), and only those two are zeroed.
    const bytes settings0 = join({{0, 0, 0}, {1, 2, 3, 4, 5, 0xAA, 0xBB}, repeat(25, 0x11)});
    // A read of bank 1 block 2: the masked form keeps the first 2 data bytes and the last 8, and
    // zeroes the 22 between.
    const bytes slot = join({{1, 2, 0}, repeat(32, 0x5A)});
    // Six key bytes, four access bytes, six key bytes; masking zeroes both keys and keeps the
    // access bytes.
    const bytes trailer = join({repeat(6, 0xA0), {0xFF, 0x07, 0x80, 0x69}, repeat(6, 0xB0)});
    const bytes trailer_masked = join({repeat(6, 0), {0xFF, 0x07, 0x80, 0x69}, repeat(6, 0)});
    // One byte followed by 6 + 16 key bytes, 23 in all; the masked form keeps the first byte and
    // zeroes the other 22.
    const bytes auth = join({{0x01}, repeat(6, 0xC1), repeat(16, 0xC2)});
    // For a reply, request_payload is the request it answers, because which bytes are secret
    // depends on what was asked. Block 3 is a sector trailer and block 8 is not, and the error
    // reply with the 0x80 bit set is never masked.
    const std::vector<mask_case> cases = {
        {"settings PIN",
         direction::to_reader,
         code(rbus_command::settings_access),
         {},
         {0, 0x34, 0x12},
         {0, 0, 0}},
        {"PIN word in bank 0 block 0",
         direction::to_reader,
         code(rbus_command::write_settings_block),
         {},
         settings0,
         join({{0, 0, 0}, {1, 2, 3, 4, 5, 0, 0}, repeat(25, 0x11)})},
        {"bank 0 block 1 holds no secret",
         direction::to_reader,
         code(rbus_command::write_settings_block),
         {},
         join({{0, 1, 0}, repeat(32, 0x11)}),
         join({{0, 1, 0}, repeat(32, 0x11)})},
        {"profile keys read back",
         direction::from_reader,
         code(rbus_command::read_settings_block),
         {1, 2, 0},
         slot,
         join({{1, 2, 0}, repeat(2, 0x5A), repeat(22, 0), repeat(8, 0x5A)})},
        {"sector trailer written",
         direction::to_reader,
         code(rbus_command::mf_write_block),
         {},
         join({{7, 0}, trailer}),
         join({{7, 0}, trailer_masked})},
        {"data block written",
         direction::to_reader,
         code(rbus_command::mf_write_block),
         {},
         join({{8, 0}, trailer}),
         join({{8, 0}, trailer})},
        {"sector trailer read",
         direction::from_reader,
         code(rbus_command::mf_read_block),
         {3, 0},
         trailer,
         trailer_masked},
        {"ISO key",
         direction::to_reader,
         code(rbus_command::iso_auth),
         {},
         join({{1, 0}, repeat(16, 0xD0)}),
         join({{1, 0}, repeat(16, 0)})},
        {"authorisation parameters",
         direction::to_reader,
         code(rbus_command::read_block_direct),
         {},
         join({{4}, auth}),
         join({{4, 0x01}, repeat(22, 0)})},
        {"fingerprint template chunk",
         direction::from_reader,
         code(rbus_command::fingerprint),
         {0, 3, 5},
         join({{0, 3, 5}, repeat(32, 0x77)}),
         join({{0, 3, 5}, repeat(32, 0)})},
        {"last fingerprint template chunk",
         direction::from_reader,
         code(rbus_command::fingerprint),
         {0, 4, 15},
         join({{0, 4, 15}, repeat(32, 0x78)}),
         join({{0, 4, 15}, repeat(32, 0)})},
        {"fingerprint module response holds no template",
         direction::from_reader,
         code(rbus_command::fingerprint),
         {0, 2},
         join({{0, 0, 0xA5, 0x5A}, repeat(22, 0x01)}),
         join({{0, 0, 0xA5, 0x5A}, repeat(22, 0x01)})},
        {"error reply",
         direction::from_reader,
         static_cast<std::uint8_t>(0x80 | code(rbus_command::settings_access)),
         {0, 0x34, 0x12},
         {0x00, 0x21},
         {0x00, 0x21}},
    };
    // The same table is written twice, once masked and once kept, into separate files.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "masked");
        const std::string path =
            kv::testing::scratch_capture(keep ? "table-kept.pcapng" : "table-masked.pcapng");
        {
            // The capture is scoped so that it is closed before tshark reads the file.
            kv::trace::capture_file capture(path, keep);
            for (const auto& c : cases) {
                const bytes frame = frame_of(c.header, c.payload);
                // A request is its own request. A reply gets a request built from its header with
                // the 0x80 bit cleared and the payload it answers, so an error reply is matched to
                // a plain settings_access request.
                const bytes request =
                    c.way == direction::to_reader ? frame : frame_of(c.header & 0x7F, c.request_payload);
                kv::rbus::trace_plain(capture, "table", kv::trace::transport::serial, c.way,
                                      kv::trace::frame_status::accepted, request.data(), request.size(),
                                      frame.data(), frame.size());
            }
        }
        const auto table =
            kv::testing::tshark_rows(path, {"kvbus.payload", "kvbus.masked", "kvbus.frame_crc_check"});
        // One row per case, in the order recorded.
        ASSERT_EQ(table.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            const bytes& expected = keep ? cases[i].payload : cases[i].masked;
            EXPECT_EQ(table[i][0], hex(expected));
            // kvbus.masked must be 1 exactly where a byte changed. With secrets kept, expected
            // equals payload, so it is always 0.
            EXPECT_EQ(table[i][1], expected != cases[i].payload ? "1" : "0");
            EXPECT_EQ(table[i][2], "valid");
        }
    }
}

} // namespace
