// The name of the user running the program, for names that must differ between users.
#pragma once

#include <QString>

QString KvCurrentUserName();
