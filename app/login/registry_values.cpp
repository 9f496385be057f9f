#include "app/login/registry_values.h"

#include "app/login/password_hash.h"
#include "platform/core/ini_file.h"

namespace login {

using platform::RegistryRoot;

QString superUserNamePath() { return QStringLiteral("softwar\\Dorvane\\用户名"); }
QString superUserPasswordPath() { return QStringLiteral("softwar\\Dorvane\\密码"); }
QString lastUserPath() { return QStringLiteral("software\\Dorvane\\用户名"); }

void ensureSuperUser(platform::Registry& registry, const QString& defaultsFile) {
    const platform::IniFile defaults(defaultsFile);
    const QString section = QStringLiteral("SuperUser");
    if (!registry.exists(RegistryRoot::CurrentUser, superUserNamePath())) {
        const QString name = defaults.read(section, QStringLiteral("name"));
        if (!name.isEmpty()) registry.write(RegistryRoot::CurrentUser, superUserNamePath(), name);
    }
    if (!registry.exists(RegistryRoot::CurrentUser, superUserPasswordPath())) {
        const QString password = defaults.read(section, QStringLiteral("password"));
        if (!password.isEmpty()) {
            const QString hash = hashPassword(password);
            if (!hash.isEmpty()) registry.write(RegistryRoot::CurrentUser, superUserPasswordPath(), hash);
        }
    }
}

bool isSuperUserName(const platform::Registry& registry, const QString& typedName) {
    const auto name = registry.read(RegistryRoot::CurrentUser, superUserNamePath());
    return name && !name->isEmpty() && *name == typedName;
}

bool superUserPasswordMatches(const platform::Registry& registry, const QString& typedPassword) {
    const auto hash = registry.read(RegistryRoot::CurrentUser, superUserPasswordPath());
    return hash && verifyPassword(typedPassword, *hash);
}

bool setSuperUserPassword(platform::Registry& registry, const QString& newPassword) {
    const QString hash = hashPassword(newPassword);
    if (hash.isEmpty()) return false;
    registry.write(RegistryRoot::CurrentUser, superUserPasswordPath(), hash);
    return true;
}

QString lastUserValue(const platform::Registry& registry) {
    return registry.read(RegistryRoot::CurrentConfig, lastUserPath()).value_or(QString());
}

void setLastUserValue(platform::Registry& registry, const QString& name) {
    registry.write(RegistryRoot::CurrentConfig, lastUserPath(), name);
}

}  // namespace login
