// A serial line is left as it was found: the next command, in this process or another, and run by
// a user who is not root, opens it again.
#include "cli_fixture.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

TEST_F(CliTest, LineIsFreeForTheNextCommandAfterEachOne) {
    const struct {
        const char* name;
        QStringList args;
    } commands[] = {
        {"read", QStringList{"read"} + Com()},
        {"scan", QStringList{"scan"} + Com()},
        {"read again", QStringList{"read"} + Com()},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.args), 0) << err.toStdString();
        // Not root, this open fails as busy while exclusive mode is left on.
        const int fd = ::open(Port().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        int exclusive = -1;
        EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
        ::close(fd);
    }
}

} // namespace
