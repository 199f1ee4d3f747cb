#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fingerprint_fixture.h"
#include "kvsdk.h"
#include "rbus/fingerprint_commands.h"

namespace {

using namespace kv::testing;

TEST(FingerprintPacket, CommandAndChecksumLittleEndian) {
    const auto enrol = kv::rbus::make_module_packet(0x0118);
    const auto read = kv::rbus::make_module_packet(0x0119);
    bytes expected(24, 0);
    expected[0] = 0x55;
    expected[1] = 0xAA;
    expected[2] = 0x18;
    expected[3] = 0x01;
    expected[22] = 0x18;
    expected[23] = 0x01;
    EXPECT_EQ(bytes(enrol.begin(), enrol.end()), expected);
    expected[2] = expected[22] = 0x19;
    EXPECT_EQ(bytes(read.begin(), read.end()), expected);
}

TEST_F(Fingerprint, EnrolThenReadTheTemplateIntoBuffersOfAnySize) {
    ASSERT_EQ(KV_FP_EnrollAndStoreRam(&endpoint, 0), KV_SUCCESS);
    ASSERT_TRUE(module.enrolled());
    const auto expected = expected_template();
    const struct {
        int size;
        std::size_t copied;
    } rows[] = {{600, 498}, {498, 498}, {100, 100}, {0, 0}};
    for (const auto& row : rows) {
        bytes buffer(600, 0xEE);
        ASSERT_EQ(KV_FP_ReadEnroll(&endpoint, 0, buffer.data(), row.size), KV_SUCCESS) << row.size;
        EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(row.copied)),
                  bytes(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(row.copied)))
            << row.size;
        EXPECT_EQ(buffer[row.copied], 0xEE) << "nothing beyond " << row.copied;
    }
    EXPECT_EQ(KV_FP_ReadEnroll(&endpoint, 0, nullptr, 498), KV_SUCCESS);
}

TEST_F(Fingerprint, TemplateIntoAFile) {
    ASSERT_EQ(KV_FP_EnrollAndStoreRam(&endpoint, 0), KV_SUCCESS);
    const auto path = (folder / "finger.tpl").string();
    ASSERT_EQ(KV_FP_ReadEnrollToFile(&endpoint, 0, path.c_str()), KV_SUCCESS);
    std::ifstream in(path, std::ios::binary);
    const bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, expected_template());

    const auto chunks_before = reader.commands_seen().size();
    EXPECT_EQ(KV_FP_ReadEnrollToFile(&endpoint, 0, (folder / "no" / "such" / "dir.tpl").string().c_str()),
              KV_FILE_NOT_FOUND);
    EXPECT_GT(reader.commands_seen().size(), chunks_before) << "the template is read first";
    EXPECT_EQ(KV_FP_ReadEnrollToFile(&endpoint, 0, nullptr), KV_FILE_NOT_FOUND);
}

TEST_F(Fingerprint, TemplateFileThatCannotBeWrittenLeavesThePreviousOneAndNoTemporary) {
    ASSERT_EQ(KV_FP_EnrollAndStoreRam(&endpoint, 0), KV_SUCCESS);
    // A folder in the way: the temporary can be made beside it, the rename fails.
    const auto in_the_way = folder / "finger.tpl";
    std::filesystem::create_directory(in_the_way);
    std::ofstream(in_the_way / "kept") << "kept";
    EXPECT_EQ(KV_FP_ReadEnrollToFile(&endpoint, 0, in_the_way.string().c_str()), KV_FILE_NOT_FOUND);
    EXPECT_TRUE(std::filesystem::is_regular_file(in_the_way / "kept"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary left";

    // A failed read writes nothing over the previous file.
    const auto previous = folder / "previous.tpl";
    std::ofstream(previous) << "previous";
    module.never_announce = true;
    EXPECT_EQ(KV_FP_ReadEnrollToFile(&endpoint, 0, previous.string().c_str()), KV_FAIL);
    std::ifstream in(previous);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
}

TEST_F(Fingerprint, ModuleThatNeverAnnouncesTheTemplateFailsInBoundedTime) {
    ASSERT_EQ(KV_FP_EnrollAndStoreRam(&endpoint, 0), KV_SUCCESS);
    module.never_announce = true;
    const auto start = std::chrono::steady_clock::now();
    bytes buffer(498, 0xEE);
    EXPECT_EQ(KV_FP_ReadEnroll(&endpoint, 0, buffer.data(), 498), KV_FAIL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(buffer, bytes(498, 0xEE)) << "nothing copied";
}

TEST_F(Fingerprint, NoFingerprintGivesFingerprintNotFound) {
    module.finger_present = false;
    EXPECT_EQ(KV_FP_EnrollAndStoreRam(&endpoint, 0), KV_FINGERPRINT_NOT_FOUND);
    EXPECT_EQ(KV_FP_ReadEnroll(&endpoint, 0, nullptr, 0), KV_FINGERPRINT_NOT_FOUND) << "nothing enrolled";
    const auto path = (folder / "none.tpl").string();
    EXPECT_EQ(KV_FP_ReadEnrollToFile(&endpoint, 0, path.c_str()), KV_FINGERPRINT_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_SUCCESS) << "key kept";
}

TEST_F(Fingerprint, ModuleThatDoesNotAnswer) {
    ASSERT_EQ(KV_FP_EnrollAndStoreRam(&endpoint, 0), KV_SUCCESS);
    const struct {
        unsigned delay;
        KV_RESULT result;
    } reads[] = {{3, KV_SUCCESS}, {4, KV_FAIL}};
    for (const auto& row : reads) {
        module.response_delay = row.delay;
        EXPECT_EQ(KV_FP_ReadEnroll(&endpoint, 0, nullptr, 0), row.result) << row.delay << " empty reads";
    }
    module.response_delay = 1000000;
    EXPECT_EQ(KV_FP_EnrollAndStoreRam(&endpoint, 0), KV_FAIL) << "enrolment time limit";
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_SUCCESS) << "key kept";
}

TEST_F(Fingerprint, ChunkRepliesForAnotherSubcommandAreReadAgainWithinABound) {
    ASSERT_EQ(KV_FP_EnrollAndStoreRam(&endpoint, 0), KV_SUCCESS);
    module.stray_chunk_replies = 5;
    bytes buffer(498);
    EXPECT_EQ(KV_FP_ReadEnroll(&endpoint, 0, buffer.data(), 498), KV_SUCCESS);
    EXPECT_EQ(buffer, expected_template());
    module.stray_chunk_replies = 1000000;
    EXPECT_EQ(KV_FP_ReadEnroll(&endpoint, 0, buffer.data(), 498), KV_FAIL);
}

TEST_F(Fingerprint, NeedsAnInitialisedReader) {
    ASSERT_EQ(KV_CloseDevice(&endpoint, 0), KV_SUCCESS);
    bytes buffer(498);
    EXPECT_EQ(KV_FP_EnrollAndStoreRam(&endpoint, 0), KV_NEED_INITIALIZATION);
    EXPECT_EQ(KV_FP_ReadEnroll(&endpoint, 0, buffer.data(), 498), KV_NEED_INITIALIZATION);
    EXPECT_EQ(KV_FP_ReadEnrollToFile(&endpoint, 0, (folder / "x.tpl").string().c_str()),
              KV_NEED_INITIALIZATION);
    EXPECT_TRUE(module.packets().empty());
}

} // namespace
