// The connection text of a shared database: a password in any form libpq
// reads is refused, a text libpq cannot read is refused without being
// repeated, and messages name the database by its name and host alone.

#include "store/database_connection.h"

#include "platform/core/ini_file.h"
#include "store/database.h"
#include "store/database_table.h"
#include "store/record_store.h"
#include "store/tables.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using store::pg::ConnectionProblem;

// Every password below is "geheim7": no message may hold it, nor any part of
// a text that is refused.
constexpr const char* kPassword = "geheim7";

struct TextCase {
    const char* text;
    std::optional<ConnectionProblem> problem;
};

const TextCase kTexts[] = {
    {"host=server dbname=dorvane user=dorvane", std::nullopt},
    {"postgresql://server/dorvane", std::nullopt},
    {"postgres://dorvane@server:5433/dorvane?connect_timeout=3", std::nullopt},
    {"service=dorvane", std::nullopt},
    {"host=/var/run/postgresql dbname=dorvane options='-csearch_path=office_a'", std::nullopt},
    {"host=server password=geheim7", ConnectionProblem::Password},
    {"host=server   password =  'geheim7' ", ConnectionProblem::Password},
    {"host=server password=", ConnectionProblem::Password},
    {"host=server sslpassword=geheim7", ConnectionProblem::Password},
    {"postgresql://dorvane:geheim7@server/dorvane", ConnectionProblem::Password},
    {"postgresql://server/dorvane?password=geheim7", ConnectionProblem::Password},
    {"postgresql://server/dorvane?%70assword=geheim7", ConnectionProblem::Password},
    {"postgres://server/dorvane?user=x&sslpassword=geheim7", ConnectionProblem::Password},
    // Not read by libpq (its messages would quote them, password and all).
    {"postgresql://dorvane:geheim7@[::1/dorvane", ConnectionProblem::Unreadable},
    {"Postgresql://dorvane:geheim7@server/dorvane", ConnectionProblem::Unreadable},
    {"POSTGRESQL://dorvane:geheim7@server/dorvane", ConnectionProblem::Unreadable},
    {"postgresql://server/dorvane?PASSWORD=geheim7", ConnectionProblem::Unreadable},
    {"postgresql://dorvane:geheim7%zz@server/dorvane", ConnectionProblem::Unreadable},
    {"host=server password='geheim7", ConnectionProblem::Unreadable},
    {"host=server geheim7", ConnectionProblem::Unreadable},
    {"host=server pass=geheim7", ConnectionProblem::Unreadable},
    // A database name that libpq would read as a connection of its own.
    {"dbname='host=server password=geheim7'", ConnectionProblem::NestedDatabase},
    {"dbname='host=server port=5432'", ConnectionProblem::NestedDatabase},
    {"dbname=postgresql://server/other", ConnectionProblem::NestedDatabase},
};

TEST(DatabaseConnectionText, APasswordInAnyFormAndAnUnreadableTextAreRefused) {
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(store::pg::connectionProblem(text), c.problem);
        if (c.problem) {
            for (const QString& where : {QString(), QStringLiteral("/data/khda.ini")}) {
                const store::pg::ConnectionRefusal r = store::pg::connectionRefusal(*c.problem, where);
                EXPECT_FALSE(r.what.contains(QLatin1String(kPassword))) << r.what.toStdString();
                EXPECT_FALSE(r.userText.contains(QLatin1String(kPassword))) << r.userText.toStdString();
                EXPECT_FALSE(r.what.contains(QLatin1String("server"))) << r.what.toStdString();
            }
            try {
                store::pg::checkConnectionText(text, QString());
                ADD_FAILURE() << "accepted";
            } catch (const store::DatabaseRefused& e) {
                EXPECT_EQ(std::string(e.what()).find(kPassword), std::string::npos) << e.what();
            }
        } else {
            EXPECT_NO_THROW(store::pg::checkConnectionText(text, QString()));
        }
        EXPECT_FALSE(store::pg::connectionLabel(text).contains(QLatin1String(kPassword)));
    }
}

TEST(DatabaseConnectionText, MessagesNameTheDatabaseByItsNameAndHostOnly) {
    const struct {
        const char* text;
        const char* label;
    } cases[] = {
        {"host=server dbname=dorvane user=dorvane", "database dorvane on server"},
        {"postgresql://dorvane@server/customers?application_name=x", "database customers on server"},
        {"service=dorvane", "database service dorvane"},
        {"host=/var/run/postgresql dbname=客户档案", "database 客户档案 on /var/run/postgresql"},
        // Parts that are not plain names are left out.
        {"host='a b' dbname='x;y' user=dorvane", "database"},
        {"not a connection", "database"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store::pg::connectionLabel(QString::fromUtf8(c.text)), QString::fromUtf8(c.label))
            << c.text;
}

TEST(DatabaseConnectionText, ACommandLineSideIsAConnectionByItsShape) {
    for (const char* side : {"host=server", "postgresql://server/db", "Postgresql://u:p@h/db", "service=x"})
        EXPECT_TRUE(store::pg::looksLikeConnection(QString::fromUtf8(side))) << side;
    for (const char* side : {"/home/a/Dorvane/data", "data", "C:\\data"})
        EXPECT_FALSE(store::pg::looksLikeConnection(QString::fromUtf8(side))) << side;
}

TEST(DatabaseConnectionText, NothingIsSentForARefusedText) {
    // A socket folder that does not exist: a text that got as far as
    // connecting would be told as unreachable instead.
    QTemporaryDir dir;
    const QString text =
        QStringLiteral("host=%1 dbname=x password=geheim7").arg(dir.filePath(QStringLiteral("none")));
    try {
        store::pg::Connection db(text);
        FAIL() << "connected";
    } catch (const store::DatabaseUnreachable& e) {
        FAIL() << "tried to connect: " << e.what();
    } catch (const store::DatabaseRefused& e) {
        EXPECT_EQ(std::string(e.what()).find(kPassword), std::string::npos) << e.what();
        EXPECT_TRUE(e.userText().contains(QStringLiteral("密码"))) << e.userText().toStdString();
    }
}

TEST(DatabaseConnectionText, TheSettingsTextIsNeverRepeated) {
    // What every reader of the settings meets first (the program, an export,
    // an import, a backup): a malformed URI with a password is refused, and
    // no message holds it.
    for (const char* text : {"postgresql://dorvane:geheim7@[::1/dorvane",
                             "postgresql://dorvane:geheim7@server/d", "host=server password=geheim7"}) {
        SCOPED_TRACE(text);
        QTemporaryDir dir;
        platform::IniFile(QDir(dir.path()).filePath(QLatin1String(store::kSettingsFile)))
            .write(QStringLiteral("database"), QStringLiteral("connection"), QString::fromUtf8(text));
        try {
            store::databaseConnectionOf(dir.path());
            FAIL() << "accepted";
        } catch (const store::DatabaseRefused& e) {
            EXPECT_EQ(std::string(e.what()).find(kPassword), std::string::npos) << e.what();
            EXPECT_FALSE(e.userText().contains(QLatin1String(kPassword)));
            EXPECT_TRUE(e.userText().contains(QLatin1String(store::kSettingsFile)));
        }
        store::RecordStore s;
        try {
            s.open(QDir(dir.path()).filePath(QLatin1String(store::kCustomerFile)), store::customerLayout());
            FAIL() << "opened";
        } catch (const store::StoreError& e) {
            EXPECT_EQ(std::string(e.what()).find(kPassword), std::string::npos) << e.what();
        }
    }
}

}  // namespace
