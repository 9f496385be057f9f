#pragma once
// The three per-user values of the login: the SuperUser's name and password
// hash, and LastUserValue, the name last used for a successful login or
// operator change.

#include "platform/core/registry.h"

#include <QString>

namespace login {

QString superUserNamePath();      // softwar\Dorvane\用户名, current user
QString superUserPasswordPath();  // softwar\Dorvane\密码, current user
QString lastUserPath();           // software\Dorvane\用户名, current configuration

// The shipped file in the data folder with the SuperUser's defaults.
inline constexpr const char* kSuperUserDefaultsFile = "superuser.ini";

// Creates each SuperUser value that does not exist yet from the defaults
// file (section "SuperUser", keys "name" and "password"); the password is
// stored as a hash. Existing values are never changed. A default missing
// from the file is not created.
void ensureSuperUser(platform::Registry& registry, const QString& defaultsFile);

// Exact comparison (no trimming); false while no SuperUser name exists.
bool isSuperUserName(const platform::Registry& registry, const QString& typedName);
// Exact comparison of the typed password with the stored hash.
bool superUserPasswordMatches(const platform::Registry& registry, const QString& typedPassword);

// Stores a new SuperUser password (as a hash); false when no hash could be
// made (nothing is changed then).
bool setSuperUserPassword(platform::Registry& registry, const QString& newPassword);

// Empty when the value does not exist.
QString lastUserValue(const platform::Registry& registry);
void setLastUserValue(platform::Registry& registry, const QString& name);

}  // namespace login
