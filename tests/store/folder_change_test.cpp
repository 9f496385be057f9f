// The journal of a change to several files of a data folder: read back
// strictly, and settled by whoever opens the folder next, finished or undone
// whole; never a file outside the data folder touched, whatever a journal
// says.
#include "store/folder_change.h"

#include "platform/core/folder.h"
#include "platform/core/instance_lock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using store::FolderChange;
using store::Settlement;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

FolderChange sample() {
    FolderChange c;
    c.kind = FolderChange::Kind::Restore;
    c.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    c.staging = QStringLiteral(".restore-AbCdEfGh1234");
    c.safetyCopy = QStringLiteral("20261214-101010-恢复前");
    c.files = {{QStringLiteral("khb.edb-journal"), true, false},
               {QStringLiteral("khb.edb"), true, true},
               {QStringLiteral("khb.edt"), false, true}};
    return c;
}

TEST(FolderChangeJournal, ReadsBackWhatItWrote) {
    for (const bool database : {false, true}) {
        FolderChange c = sample();
        c.state = database ? FolderChange::State::Done : FolderChange::State::Replacing;
        c.kind = database ? FolderChange::Kind::Initialisation : FolderChange::Kind::Restore;
        if (database) c.database = QStringLiteral("host=/var/run/数据 dbname=dorvane");
        QString why;
        const std::optional<FolderChange> back = store::parseJournal(store::journalText(c), &why);
        ASSERT_TRUE(back) << why.toStdString();
        EXPECT_EQ(back->kind, c.kind);
        EXPECT_EQ(back->state, c.state);
        EXPECT_EQ(back->id, c.id);
        EXPECT_EQ(back->staging, c.staging);
        EXPECT_EQ(back->safetyCopy, c.safetyCopy);
        EXPECT_EQ(back->database, c.database);
        ASSERT_EQ(back->files.size(), c.files.size());
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            EXPECT_EQ(back->files[i].name, c.files[i].name);
            EXPECT_EQ(back->files[i].hadOld, c.files[i].hadOld);
            EXPECT_EQ(back->files[i].install, c.files[i].install);
        }
    }
}

TEST(FolderChangeJournal, AJournalThatIsNotOneOfOursIsRefused) {
    const QByteArray good = store::journalText(sample());
    const QByteArray safetyHex = sample().safetyCopy.toUtf8().toHex();
    const auto replaced = [&good](const char* from, const QByteArray& to) {
        QByteArray b = good;
        return b.replace(from, to);
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"another first line", replaced("dorvane folder change 1", "dorvane folder change 2")},
        {"cut off", good.left(good.size() - 4)},
        {"no end", replaced("end\n", "")},
        {"an unknown kind", replaced("kind restore", "kind erase")},
        {"a short id", replaced("id 0123456789abcdef0123456789abcdef", "id 0123")},
        {"a staging folder outside", replaced(".restore-AbCdEfGh1234", "../elsewhere")},
        {"a staging folder of another name", replaced(".restore-AbCdEfGh1234", "safety")},
        {"a file outside the folder", replaced("install old khb.edb\n", "install old ../khb.edb\n")},
        {"an absolute file", replaced("install old khb.edb\n", "install old /etc/passwd\n")},
        {"a hidden file", replaced("install old khb.edb\n", "install old .dorvane-journal\n")},
        {"the safety folder", replaced("install old khb.edb\n", "install old safety\n")},
        {"a file named twice", replaced("install new khb.edt", "install new khb.edb")},
        {"a word that is no step", replaced("file install old khb.edb", "file replace old khb.edb")},
        {"a safety copy name that is not hex", replaced("safety 3230", "safety zz30")},
        {"a safety copy name with a separator", replaced(safetyHex, QByteArray("a/b").toHex())},
        {"a safety copy name with a control character", replaced(safetyHex, QByteArray("a\tb").toHex())},
        {"an unknown state", replaced("state replacing", "state half")},
        {"too long", good + QByteArray(70000, '#')},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_FALSE(store::parseJournal(c.bytes, &why)) << c.name;
        EXPECT_FALSE(why.isEmpty()) << c.name;
    }
}

// A data folder as a cut-off change leaves it.
class FolderChangeSettleTest : public ::testing::Test {
protected:
    QString data(const QString& name = {}) const { return dir_.filePath(QStringLiteral("data/")) + name; }
    QString staged(const QString& name) const { return data(change_.staging + QLatin1Char('/') + name); }
    QString aside(const QString& name) const {
        return data(change_.staging + QStringLiteral("/replaced/") + name);
    }
    void writeJournal(const FolderChange& c) {
        ASSERT_TRUE(writeAll(data(QLatin1String(store::kJournalFile)), store::journalText(c)));
    }
    Settlement settle() { return store::settleDataFolder(data()); }

    QTemporaryDir dir_;
    FolderChange change_ = sample();
};

// Cut off in the middle of the replacement: the old journal aside, the old
// record file linked aside and the new one in place, the new companion still
// staged.
TEST_F(FolderChangeSettleTest, ACutOffReplacementIsUndoneWhole) {
    ASSERT_TRUE(writeAll(data(QStringLiteral("khb.edb")), "new records"));
    ASSERT_TRUE(writeAll(aside(QStringLiteral("khb.edb")), "old records"));
    ASSERT_TRUE(writeAll(aside(QStringLiteral("khb.edb-journal")), "old journal"));
    ASSERT_TRUE(writeAll(staged(QStringLiteral("khb.edt")), "new photos"));
    ASSERT_TRUE(writeAll(data(QStringLiteral("khda.ini")), "[jbxx]\n"));
    writeJournal(change_);

    const Settlement s = settle();
    EXPECT_EQ(s.outcome, Settlement::Outcome::Undone);
    EXPECT_EQ(s.line(), QStringLiteral("上次被中断的数据恢复已经撤销，数据仍是数据恢复之前的样子。"));
    EXPECT_EQ(readAll(data(QStringLiteral("khb.edb"))), "old records");
    EXPECT_EQ(readAll(data(QStringLiteral("khb.edb-journal"))), "old journal");
    EXPECT_FALSE(QFile::exists(data(QStringLiteral("khb.edt"))));
    EXPECT_EQ(readAll(data(QStringLiteral("khda.ini"))), "[jbxx]\n");
    EXPECT_EQ(QDir(data()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("khb.edb"), QStringLiteral("khb.edb-journal"),
                           QStringLiteral("khda.ini")}));
    // Once settled there is nothing more to do.
    EXPECT_EQ(settle().outcome, Settlement::Outcome::Nothing);
}

// Cut off after the journal said "done": the kept files become the safety
// copy, with the program's mark.
TEST_F(FolderChangeSettleTest, AChangeThatWasMadeIsFinished) {
    change_.state = FolderChange::State::Done;
    change_.kind = FolderChange::Kind::Initialisation;
    ASSERT_TRUE(writeAll(data(QStringLiteral("khb.edb")), "new records"));
    ASSERT_TRUE(writeAll(data(QStringLiteral("khb.edt")), "new photos"));
    ASSERT_TRUE(writeAll(aside(QStringLiteral("khb.edb")), "old records"));
    ASSERT_TRUE(
        writeAll(aside(QLatin1String(store::kSafetyCopyMark)), store::safetyCopyMark(change_.safetyCopy)));
    writeJournal(change_);
    // A staging folder an earlier restore left before it wrote a journal.
    ASSERT_TRUE(writeAll(data(QStringLiteral(".restore-0000000000ab/khb.edb")), "half unpacked"));

    const Settlement s = settle();
    EXPECT_EQ(s.outcome, Settlement::Outcome::Finished);
    EXPECT_EQ(s.stagingRemoved, 1);
    EXPECT_EQ(s.line(), QStringLiteral("上次被中断的数据初始化已经完成，之前的数据保存在安全副本 ") +
                            change_.safetyCopy +
                            QStringLiteral(" 中。另清除了 1 个未完成的数据恢复留下的临时文件夹。"));
    EXPECT_EQ(readAll(data(QStringLiteral("khb.edb"))), "new records");
    EXPECT_EQ(readAll(data(QStringLiteral("safety/")) + change_.safetyCopy + QStringLiteral("/khb.edb")),
              "old records");
    EXPECT_EQ(QDir(data()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("khb.edb"), QStringLiteral("khb.edt"), QStringLiteral("safety")}));
}

TEST_F(FolderChangeSettleTest, StagingFoldersAloneAreRemovedAndCounted) {
    for (const char* name : {".restore-aaaaaaaaaaaa", ".restore-bbbbbbbbbbbb"})
        ASSERT_TRUE(writeAll(data(QLatin1String(name) + QStringLiteral("/khb.edb")), "half"));
    ASSERT_TRUE(writeAll(data(QStringLiteral("khb.edb")), "records"));
    const Settlement s = settle();
    EXPECT_EQ(s.outcome, Settlement::Outcome::Nothing);
    EXPECT_EQ(s.stagingRemoved, 2);
    EXPECT_EQ(s.line(), QStringLiteral("清除了 2 个未完成的数据恢复留下的临时文件夹。"));
    EXPECT_EQ(QDir(data()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("khb.edb")});
}

TEST_F(FolderChangeSettleTest, NothingToSettleTakesNoLockAndSaysNothing) {
    ASSERT_TRUE(writeAll(data(QStringLiteral("khb.edb")), "records"));
    const Settlement s = settle();
    EXPECT_EQ(s.outcome, Settlement::Outcome::Nothing);
    EXPECT_TRUE(s.line().isEmpty());
    EXPECT_FALSE(QFile::exists(data(QStringLiteral(".dorvane.lock"))));
    EXPECT_EQ(store::settleDataFolder(dir_.filePath(QStringLiteral("missing"))).outcome,
              Settlement::Outcome::Nothing);
}

// While another program holds the data folder's lock, its change is under
// way: a journal is left to it, and so are staging folders.
TEST_F(FolderChangeSettleTest, WhatTheLockHolderIsDoingIsLeftToIt) {
    ASSERT_TRUE(writeAll(data(QStringLiteral(".restore-aaaaaaaaaaaa/khb.edb")), "unpacking"));
    platform::InstanceLock holder(QStringLiteral(".dorvane"), data());
    ASSERT_TRUE(holder.acquire());
    EXPECT_EQ(settle().outcome, Settlement::Outcome::Nothing);
    EXPECT_TRUE(QFile::exists(data(QStringLiteral(".restore-aaaaaaaaaaaa/khb.edb"))));

    ASSERT_TRUE(writeAll(aside(QStringLiteral("khb.edb")), "old records"));
    writeJournal(change_);
    const Settlement s = settle();
    EXPECT_TRUE(s.blocked());
    EXPECT_EQ(s.line(), s.error);
    EXPECT_TRUE(QFile::exists(data(QLatin1String(store::kJournalFile))));
    EXPECT_EQ(readAll(aside(QStringLiteral("khb.edb"))), "old records");
}

// A journal that cannot be read, or that names what is not a data file, is
// no reason to touch anything: the opener is told.
TEST_F(FolderChangeSettleTest, AJournalThatCannotBeTrustedChangesNothing) {
    const QString victim = dir_.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(writeAll(victim, "someone else's"));
    ASSERT_TRUE(writeAll(data(QStringLiteral("khb.edb")), "records"));
    QByteArray bad = store::journalText(change_);
    bad.replace("install new khb.edt", "install new ../victim");
    ASSERT_TRUE(writeAll(data(QLatin1String(store::kJournalFile)), bad));
    const Settlement s = settle();
    EXPECT_TRUE(s.blocked());
    EXPECT_TRUE(s.error.contains(QLatin1String(store::kJournalFile))) << s.error.toStdString();
    EXPECT_EQ(readAll(victim), "someone else's");
    EXPECT_EQ(readAll(data(QStringLiteral("khb.edb"))), "records");
}

// A change with a database half that the database cannot tell about: not
// undone on a guess.
TEST_F(FolderChangeSettleTest, WithoutTheDatabaseADatabaseHalfIsNotGuessed) {
    change_.database = dir_.filePath(QStringLiteral("no-server"));
    change_.database = QStringLiteral("host=%1 dbname=dorvane connect_timeout=2").arg(change_.database);
    ASSERT_TRUE(writeAll(data(QStringLiteral("khb.edb")), "new records"));
    ASSERT_TRUE(writeAll(aside(QStringLiteral("khb.edb")), "old records"));
    writeJournal(change_);
    const Settlement s = settle();
    EXPECT_TRUE(s.blocked());
    EXPECT_TRUE(s.error.contains(QStringLiteral("共享数据库现在连不上"))) << s.error.toStdString();
    EXPECT_EQ(readAll(data(QStringLiteral("khb.edb"))), "new records");
    EXPECT_EQ(readAll(aside(QStringLiteral("khb.edb"))), "old records");
}

// A change whose replacement fails on its way (a folder where a data file
// should be) puts back what it replaced and leaves no journal.
TEST_F(FolderChangeSettleTest, AReplacementThatFailsIsUndoneAtOnce) {
    ASSERT_TRUE(writeAll(data(QStringLiteral("khda.ini")), "old settings"));
    ASSERT_TRUE(QDir().mkpath(data(QStringLiteral("khb.edb"))));
    ASSERT_TRUE(QDir().mkpath(data(change_.staging + QStringLiteral("/replaced"))));
    ASSERT_TRUE(writeAll(staged(QStringLiteral("khda.ini")), "new settings"));
    ASSERT_TRUE(writeAll(staged(QStringLiteral("khb.edb")), "new records"));
    const platform::Folder folder = platform::openFolder(data());
    const FolderChange c =
        store::planChange(folder, FolderChange::Kind::Restore, change_.staging, change_.safetyCopy,
                          {QStringLiteral("khda.ini"), QStringLiteral("khb.edb")}, {});
    const store::ChangeResult r = store::carryOut(folder, c);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.dataChanged);
    EXPECT_TRUE(r.error.contains(QStringLiteral("is not a file"))) << r.error.toStdString();
    EXPECT_EQ(readAll(data(QStringLiteral("khda.ini"))), "old settings");
    EXPECT_FALSE(QFile::exists(data(QLatin1String(store::kJournalFile))));
    EXPECT_FALSE(QFile::exists(data(change_.staging)));
}

}  // namespace
