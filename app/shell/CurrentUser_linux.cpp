#include "CurrentUser.h"

#include <pwd.h>
#include <unistd.h>

QString KvCurrentUserName() {
    const uid_t uid = ::getuid();
    if (const passwd* entry = ::getpwuid(uid); entry != nullptr && entry->pw_name != nullptr)
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(uid);
}
