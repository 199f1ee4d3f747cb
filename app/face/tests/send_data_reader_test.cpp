// Reader frames through the terminal's transparent channel reach a simulated reader and its reply
// comes back as the driver's data.
#include "KvFaceDriver.h"
#include "face_terminal.h"
#include "rbus/rbus_codec.h"
#include "reader/simulated_bus.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint8_t IdentifyCommand = 0x0F;

QByteArray Bytes(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

} // namespace

// A terminal whose transparent channel leads to a line with one reader at address 0.
class FaceSendData : public ::testing::Test {
protected:
    void SetUp() override {
        kvsim::reader_identity identity;
        identity.serial = 0x00C0FFEE;
        bus.attach(0, identity);
        terminal.set_send_data_line(bus);
        ASSERT_TRUE(terminal.listen());
        driver.SetDrviverIp(terminal.address());
    }

    kvsim::simulated_bus bus;
    kvsim::face_terminal terminal;
    TKvFaceDriver driver{3000};
};

TEST_F(FaceSendData, IdentificationOfTheBuiltInReader) {
    QByteArray frame = Bytes(kv::rbus::encode(kv::rbus::rbus_message(0, IdentifyCommand), nullptr));
    ASSERT_TRUE(driver.SendData(frame));
    ASSERT_FALSE(frame.isEmpty());
    std::vector<std::uint8_t> wire(frame.begin(), frame.end());
    kv::rbus::rbus_message reply = kv::rbus::decode(wire.data(), wire.size(), nullptr);
    EXPECT_FALSE(reply.is_error());
    EXPECT_EQ(reply.command(), IdentifyCommand);
    EXPECT_EQ(reply.take_u32(), 0x00C0FFEEu);
}

TEST_F(FaceSendData, NoReaderAtTheAddressGivesAnEmptyReply) {
    QByteArray frame = Bytes(kv::rbus::encode(kv::rbus::rbus_message(3, IdentifyCommand), nullptr));
    ASSERT_TRUE(driver.SendData(frame));
    EXPECT_TRUE(frame.isEmpty());
}
