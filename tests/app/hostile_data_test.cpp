// Data the program did not write the way it writes it: an operator table that
// carries code (a trigger) is refused with the usual damaged-file message and
// left as it was, and a stored password hash whose cost settings (or form)
// differ from the program's own is refused as damaged without being run.

#include "app/login/operators.h"
#include "app/login/password_hash.h"
#include "app/login/registry_values.h"
#include "program/program.h"
#include "store/tables.h"
#include "tests/support/run_dir.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class HostileData : public ::testing::Test {
protected:
    HostileData() { login::setHashCost(login::HashCost::Minimum); }
    ~HostileData() override { login::setHashCost(login::HashCost::Interactive); }
    testsupport::TempRunDir run;
};

TEST_F(HostileData, AnOperatorTableWithATriggerIsRefusedAsDamagedAndLeftAsItWas) {
    const QString path = run.data(QLatin1String(store::kUserFile));
    {
        app::Program program(run.runDir(), run.registryFile());
        login::appendOperator(program.table(store::kUserFile), QStringLiteral("张三"), QStringLiteral("pw"),
                              false);
    }
    // Another program adds a trigger that makes every operator advanced.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TRIGGER raise AFTER UPDATE ON records BEGIN "
                           "UPDATE records SET f3 = 1 WHERE rid = new.rid; END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    const QByteArray before = bytesOf(path);

    app::Program program(run.runDir(), run.registryFile());
    try {
        program.table(store::kUserFile);
        ADD_FAILURE() << "the table opened";
    } catch (const app::TableUnavailable& e) {
        EXPECT_EQ(e.fileName(), QLatin1String(store::kUserFile));
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("数据文件已损坏或不是记录文件，无法打开：")));
        EXPECT_TRUE(e.message().contains(path));
    }
    EXPECT_TRUE(program.tableUnavailable(store::kUserFile));
    EXPECT_EQ(bytesOf(path), before);
}

QString replaced(QString hash, const char* from, const char* to) {
    return hash.replace(QString::fromLatin1(from), QString::fromLatin1(to));
}

struct HashCase {
    const char* name;
    // Makes the crafted hash from a genuine one of the program's smallest
    // cost: "$argon2id$v=19$m=8,t=1,p=1$<salt>$<hash>".
    QString (*craft)(const QString& genuine);
};

const HashCase kCraftedHashes[] = {
    {"FourGiBOfMemory", [](const QString& h) { return replaced(h, "$m=8,", "$m=4194304,"); }},
    {"EndlessPasses", [](const QString& h) { return replaced(h, ",t=1,", ",t=4294967295,"); }},
    {"CostOfNeitherSetting", [](const QString& h) { return replaced(h, "$m=8,t=1,", "$m=65536,t=1,"); }},
    {"MoreLanes", [](const QString& h) { return replaced(h, ",p=1$", ",p=4$"); }},
    {"OtherVersion", [](const QString& h) { return replaced(h, "$v=19$", "$v=16$"); }},
    {"OtherAlgorithm", [](const QString& h) { return replaced(h, "$argon2id$", "$argon2i$"); }},
    {"ShorterSalt",
     [](const QString& h) { return QString(h).remove(h.lastIndexOf(QLatin1Char('$')) - 4, 4); }},
    {"LongerHash", [](const QString& h) { return h + QStringLiteral("AAAA"); }},
    {"TrailingText", [](const QString& h) { return h + QStringLiteral("$x"); }},
};

class CraftedHash : public HostileData, public ::testing::WithParamInterface<HashCase> {};

TEST_P(CraftedHash, IsRefusedAsDamagedWithoutBeingRun) {
    const QString genuine = login::hashPassword(QStringLiteral("pw"));
    ASSERT_TRUE(genuine.startsWith(QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$"))) << genuine.toStdString();
    ASSERT_TRUE(login::looksLikeHash(genuine));
    const QString crafted = GetParam().craft(genuine);
    ASSERT_NE(crafted, genuine);

    EXPECT_FALSE(login::looksLikeHash(crafted)) << crafted.toStdString();
    EXPECT_FALSE(login::verifyPassword(QStringLiteral("pw"), crafted)) << crafted.toStdString();
    login::OperatorRecord record;
    record.passwordHash = crafted;
    EXPECT_FALSE(login::operatorPasswordMatches(record, QStringLiteral("pw")));

    platform::Registry registry(run.registryFile());
    ASSERT_TRUE(registry.write(platform::RegistryRoot::CurrentUser, login::superUserPasswordPath(), crafted));
    EXPECT_FALSE(login::superUserPasswordMatches(registry, QStringLiteral("pw")));
}

INSTANTIATE_TEST_SUITE_P(Cases, CraftedHash, ::testing::ValuesIn(kCraftedHashes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostileData, HashesOfBothOfTheProgramsCostsAreAccepted) {
    const QString cheap = login::hashPassword(QStringLiteral("pw"));
    login::setHashCost(login::HashCost::Interactive);
    const QString slow = login::hashPassword(QStringLiteral("pw"));
    EXPECT_TRUE(slow.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$"))) << slow.toStdString();
    for (const QString& hash : {cheap, slow}) {
        EXPECT_TRUE(login::looksLikeHash(hash)) << hash.toStdString();
        EXPECT_TRUE(login::verifyPassword(QStringLiteral("pw"), hash));
        EXPECT_FALSE(login::verifyPassword(QStringLiteral("px"), hash));
    }
}

}  // namespace
