#include "app/login/password_hash.h"

#include "app/login/operators.h"

#include <gtest/gtest.h>

namespace {

using login::HashCost;

class PasswordHash : public ::testing::Test {
protected:
    void SetUp() override { login::setHashCost(HashCost::Minimum); }
    void TearDown() override { login::setHashCost(HashCost::Interactive); }
};

TEST_F(PasswordHash, IsASaltedArgon2idHashThatVerifies) {
    const QString a = login::hashPassword(QStringLiteral("41352"));
    const QString b = login::hashPassword(QStringLiteral("41352"));
    EXPECT_TRUE(a.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_FALSE(a.contains(QStringLiteral("41352")));
    EXPECT_NE(a, b);  // a fresh salt each time
    EXPECT_TRUE(login::verifyPassword(QStringLiteral("41352"), a));
    EXPECT_TRUE(login::verifyPassword(QStringLiteral("41352"), b));
    EXPECT_FALSE(login::verifyPassword(QStringLiteral("41353"), a));
    EXPECT_FALSE(login::verifyPassword(QStringLiteral(" 41352"), a));
    EXPECT_FALSE(login::verifyPassword(QString(), a));
}

TEST_F(PasswordHash, ChineseTextsHashAndVerify) {
    const QString h = login::hashPassword(QStringLiteral("密码一"));
    EXPECT_TRUE(login::verifyPassword(QStringLiteral("密码一"), h));
    EXPECT_FALSE(login::verifyPassword(QStringLiteral("密码二"), h));
}

TEST_F(PasswordHash, AnythingButAHashNeverMatches) {
    for (const QString& stored : {QString(), QStringLiteral("41352"), QStringLiteral("$argon2id$"),
                                  QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$bad$bad"),
                                  QStringLiteral("$argon2i$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaA")}) {
        EXPECT_FALSE(login::verifyPassword(stored, stored)) << stored.toStdString();
        EXPECT_FALSE(login::verifyPassword(QStringLiteral("41352"), stored)) << stored.toStdString();
    }
}

TEST_F(PasswordHash, HashesOfEitherCostVerify) {
    login::setHashCost(HashCost::Interactive);
    const QString slow = login::hashPassword(QStringLiteral("pw"));
    login::setHashCost(HashCost::Minimum);
    const QString cheap = login::hashPassword(QStringLiteral("pw"));
    EXPECT_NE(slow.section(QLatin1Char('$'), 3, 3), cheap.section(QLatin1Char('$'), 3, 3));  // m=,t=,p=
    EXPECT_TRUE(login::verifyPassword(QStringLiteral("pw"), slow));
    EXPECT_TRUE(login::verifyPassword(QStringLiteral("pw"), cheap));
    EXPECT_FALSE(login::verifyPassword(QStringLiteral("px"), slow));
}

TEST_F(PasswordHash, OperatorPasswordsCompareTrimmed) {
    login::OperatorRecord rec;
    rec.passwordHash = login::hashOperatorPassword(QStringLiteral("  pw1 "));
    EXPECT_TRUE(login::operatorPasswordMatches(rec, QStringLiteral("pw1")));
    EXPECT_TRUE(login::operatorPasswordMatches(rec, QStringLiteral("\u3000pw1 ")));
    // Only spaces are blanks: a tab is part of the password.
    EXPECT_FALSE(login::operatorPasswordMatches(rec, QStringLiteral(" pw1\t")));
    EXPECT_FALSE(login::operatorPasswordMatches(rec, QStringLiteral("pw 1")));
    EXPECT_FALSE(login::operatorPasswordMatches(rec, QStringLiteral("pw")));
}

}  // namespace

// The program's own cost is pinned: a hash made at the interactive cost
// carries libsodium's interactive memory (64 MiB) and operations (2) limits.
TEST(PasswordCost, ProductionHashesCarryTheInteractiveLimits) {
    login::setHashCost(login::HashCost::Interactive);
    const QString hash = login::hashPassword(QStringLiteral("pw"));
    EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$"))) << hash.toStdString();
    EXPECT_TRUE(login::verifyPassword(QStringLiteral("pw"), hash));
}
