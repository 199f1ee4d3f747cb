// Template files get the owner's permissions alone, whatever the umask.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include "fingerprint_fixture.h"
#include "kvsdk.h"

namespace {

using namespace kv::testing;

TEST_F(Fingerprint, TemplateFileIsPrivateAndReplacedWhole) {
    ASSERT_EQ(KV_FP_EnrollAndStoreRam(&endpoint, 0), KV_SUCCESS);
    const auto path = folder / "finger.tpl";
    {
        std::ofstream old(path, std::ios::binary);
        old << "previous template";
    }
    std::filesystem::permissions(path, std::filesystem::perms::all);
    const auto old_umask = ::umask(0);
    const auto result = KV_FP_ReadEnrollToFile(&endpoint, 0, path.c_str());
    ::umask(old_umask);
    ASSERT_EQ(result, KV_SUCCESS);

    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u) << "also over a file that others could read";
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              expected_template());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary left";
}

} // namespace
