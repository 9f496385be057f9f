// What a backup may cost to read and restore: blocks checked as they are
// inflated, so that hostile content stops at its first wrong block; lengths
// bounded by a realistic total, by what each file of the data set may be,
// and by the room on the disk; the settings file, templates and music
// checked like the record files. Every refusal leaves the data folder as it
// was. Backups of the first format, which older versions wrote, still
// restore.
#include "maintenance/backup.h"
#include "maintenance/data_files.h"
#include "maintenance/restore.h"
#include "maintenance/safety_copy.h"
#include "maintenance/unpack.h"
#include "tests/maintenance/data_set.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <iostream>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace {

using maintenance::BackupReader;
using maintenance::FormatError;
using testsupport::DataSet;
using testsupport::RawBackup;
using testsupport::readAll;
using testsupport::writeAll;

// Reads bytes through to the end; the content handed on is counted, and
// the refusal (empty when they read) returned.
QString readThrough(const QByteArray& bytes, qint64* handedOn = nullptr) {
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    try {
        BackupReader r(in);
        for (quint32 i = r.readHeader(); i > 0; --i) {
            r.nextEntry();
            r.readContent([handedOn](const char*, qsizetype n) {
                if (handedOn) *handedOn += n;
            });
        }
        r.finish();
    } catch (const FormatError& e) {
        return e.message();
    }
    return QString();
}

RawBackup raw(quint16 version) {
    RawBackup r;
    r.version = version;
    return r;
}

// --- The format ---------------------------------------------------------------

TEST(BackupBlocks, BothFormatsReadBackAndTheWriterWritesTheSecond) {
    // Three blocks in the second format; one zstd stream the first format
    // takes in one block of at most 4 MiB.
    const QByteArray content = QByteArray(9 << 20, 'z') + testsupport::randomBytes(3 << 20, 5);
    for (quint16 version : {quint16(1), quint16(2)}) {
        RawBackup b = raw(version);
        b.add("bak\\khb.edb", content);
        b.add("bak\\empty.ini", QByteArray());
        qint64 handedOn = 0;
        EXPECT_EQ(readThrough(b.bytes(), &handedOn), QString()) << version;
        EXPECT_EQ(handedOn, content.size()) << version;
    }
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::ReadWrite);
    maintenance::BackupWriter w(out);
    w.begin(2);
    w.beginEntry("bak\\khb.edb", quint64(content.size()));
    w.write(content.constData(), content.size());
    w.endEntry();
    w.beginEntry("bak\\empty.ini", 0);
    w.endEntry();
    w.finish();
    RawBackup same = raw(2);
    same.add("bak\\khb.edb", content);
    same.add("bak\\empty.ini", QByteArray());
    // Same layout, same header, same checksums (the compressed bytes are zstd's).
    EXPECT_EQ(written.left(24), same.bytes().left(24));
    EXPECT_EQ(written.right(24), same.bytes().right(24));
    EXPECT_EQ(readThrough(written), QString());
}

struct Hostile {
    const char* what;
    void (*craft)(RawBackup&);
    const char* refusal;  // part of the message
    qint64 mostHandedOn;  // content a reader may hand on before it stops
};

// Nearly 64 MiB of zeros (the last block short) take a few kilobytes: each
// case spoils the file in one way.
constexpr qint64 kBomb = (qint64(64) << 20) - 1000;

const Hostile kHostile[] = {
    {"a wrong checksum in the first block", [](RawBackup& b) { b.entries[0].rightBlockChecksums = false; },
     "a block's checksum does not match", 0},
    {"blocks that claim less than they give", [](RawBackup& b) { b.entries[0].declaredBlockContent = 1000; },
     "damaged compressed data", 0},
    {"a last block that claims more than it gives",
     [](RawBackup& b) { b.entries[0].declaredBlockContent = maintenance::kBlockContentBytes; },
     "inflates beyond its length", kBomb},
    {"blocks that claim more than a block holds",
     [](RawBackup& b) { b.entries[0].declaredBlockContent = maintenance::kBlockContentBytes + 1; },
     "bytes of content", 0},
    {"an entry shorter than its first block", [](RawBackup& b) { b.entries[0].declaredLength = 100; },
     "inflates beyond its length", 0},
    {"a header total below the entries", [](RawBackup& b) { b.declaredTotal = kBomb - 1; }, "more than the",
     0},
    {"a header total above the entries", [](RawBackup& b) { b.declaredTotal = kBomb + 1; },
     "the header gives", kBomb},
    {"a header total beyond the bound",
     [](RawBackup& b) { b.declaredTotal = qint64(maintenance::kMaxTotalBytes) + 1; }, "claim more than", 0},
};

class HostileBlocks : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileBlocks, StopBeforeTheContentIsInflatedWhole) {
    RawBackup b = raw(2);
    b.add("bak\\khb.edb", QByteArray(kBomb, '\0'));
    GetParam().craft(b);
    qint64 handedOn = 0;
    const QString refusal = readThrough(b.bytes(), &handedOn);
    EXPECT_NE(refusal, QString());
    EXPECT_TRUE(refusal.contains(QLatin1String(GetParam().refusal))) << refusal.toStdString();
    EXPECT_LE(handedOn, GetParam().mostHandedOn);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileBlocks, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(BackupBlocks, AFirstFormatBombIsBoundedByTheRealisticTotal) {
    // The first format can only be checked at the entry's end; what it may
    // claim is bounded instead.
    RawBackup b = raw(1);
    b.add("bak\\khb.edb", QByteArray(8 << 20, '\0'));
    b.entries[0].declaredLength = qint64(maintenance::kMaxTotalBytes) + 1;
    qint64 handedOn = 0;
    EXPECT_TRUE(readThrough(b.bytes(), &handedOn).contains(QStringLiteral("claim more than")));
    EXPECT_EQ(handedOn, 0);
    EXPECT_LT(maintenance::kMaxTotalBytes, quint64(64) << 30);
}

// --- Restore ------------------------------------------------------------------

struct Crafted {
    const char* what;
    QByteArray (*make)(const DataSet& d);
    const char* refusal;
};

RawBackup dataSetBackup(const DataSet& d, quint16 version) {
    RawBackup b = raw(version);
    b.addDataSet(d.run.dataDir());
    return b;
}

QByteArray withFile(const DataSet& d, const char* name, const QByteArray& content, quint16 version = 2) {
    RawBackup b = dataSetBackup(d, version);
    for (RawBackup::Entry& e : b.entries)
        if (e.name == "bak\\" + QByteArray(name)) e.content = content;
    return b.bytes();
}

QByteArray templateOfRows(int rows) {
    QByteArray t = R"({"dorvaneGrid": 1, "columns": [{"width": 10}], "rows": [)";
    for (int i = 0; i < rows; ++i) t += i ? ",{}" : "{}";
    return t + "]}";
}

const Crafted kCrafted[] = {
    {"a bomb in the customer file",
     [](const DataSet& d) {
         RawBackup b = dataSetBackup(d, 2);
         b.entries[0].content = QByteArray(64 << 20, '\0');
         b.entries[0].rightBlockChecksums = false;
         return b.bytes();
     },
     "a block's checksum does not match"},
    {"a first-format bomb beyond the realistic total",
     [](const DataSet& d) {
         RawBackup b = dataSetBackup(d, 1);
         b.entries[0].content = QByteArray(64 << 20, '\0');
         b.entries[0].declaredLength = qint64(maintenance::kMaxTotalBytes) + 1;
         return b.bytes();
     },
     "claim more than"},
    {"a total beyond the realistic bound",
     [](const DataSet& d) {
         RawBackup b = dataSetBackup(d, 2);
         b.declaredTotal = qint64(maintenance::kMaxTotalBytes) + 1;
         return b.bytes();
     },
     "claim more than"},
    {"a settings file beyond its bound",
     [](const DataSet& d) {
         return withFile(d, "khda.ini", QByteArray(int(maintenance::kMaxSettingsBytes) + 1, ';'));
     },
     "more than the"},
    {"a settings file that is binary",
     [](const DataSet& d) { return withFile(d, "khda.ini", testsupport::randomBytes(4000, 9)); },
     "no settings file"},
    {"a settings file with a NUL",
     [](const DataSet& d) { return withFile(d, "khda.ini", QByteArray("[jbxx]\r\ngsmc=a\0b\r\n", 18)); },
     "control character"},
    {"a settings file with a line of neither kind",
     [](const DataSet& d) { return withFile(d, "khda.ini", "[jbxx]\r\ngsmc=a\r\n<html>\r\n"); }, "line 3"},
    {"a template that is no template",
     [](const DataSet& d) { return withFile(d, "dadyk.grd", "GRD:garbage"); },
     "dadyk.grd is no report template"},
    {"a template past the row limit",
     [](const DataSet& d) { return withFile(d, "grxx.grd", templateOfRows(10001)); },
     "grxx.grd is no report template"},
    {"a template beyond its size bound",
     [](const DataSet& d) {
         return withFile(d, "bqdy.grd", QByteArray(int(maintenance::kMaxTemplateBytes) + 1, ' '));
     },
     "more than the"},
    {"music beyond its bound",
     [](const DataSet& d) {
         return withFile(d, "75.mid", "MThd" + QByteArray(int(maintenance::kMaxMusicBytes), '\0'));
     },
     "more than the"},
    {"a first-format backup with a bad template",
     [](const DataSet& d) { return withFile(d, "ddzldy.grd", "{", 1); }, "ddzldy.grd is no report template"},
    {"a first-format backup with a bad settings file",
     [](const DataSet& d) { return withFile(d, "khda.ini", "\x01\x02", 1); }, "no settings file"},
};

class CraftedBackup : public ::testing::TestWithParam<Crafted> {
protected:
    DataSet d;
};

TEST_P(CraftedBackup, IsRefusedWithTheDataFolderUnchanged) {
    const QString bad = d.path(QStringLiteral("crafted.wbak"));
    ASSERT_TRUE(writeAll(bad, GetParam().make(d)));
    const auto before = testsupport::folderHashes(d.run.runDir());

    const maintenance::RestoreResult r = maintenance::restoreBackup(bad, d.run.dataDir());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.dataChanged);
    EXPECT_TRUE(r.error.contains(QLatin1String(GetParam().refusal))) << r.error.toStdString();
    // Every file of the run folder, data folder included, as it was: no
    // staging folder, no safety copy.
    EXPECT_EQ(testsupport::folderHashes(d.run.runDir()), before);

    const maintenance::VerifyResult v = maintenance::verifyBackup(bad);
    EXPECT_FALSE(v.ok);
    EXPECT_TRUE(v.error.contains(QLatin1String(GetParam().refusal))) << v.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, CraftedBackup, ::testing::ValuesIn(kCrafted),
                         [](const ::testing::TestParamInfo<Crafted>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(CraftedBackupControl, TheSameBackupsUnspoiledRestoreInEitherFormat) {
    for (quint16 version : {quint16(1), quint16(2)}) {
        DataSet d;
        const auto inBackup = d.dataSetHashes();
        const QString file = d.path(QStringLiteral("hand.wbak"));
        ASSERT_TRUE(writeAll(file, dataSetBackup(d, version).bytes()));
        writeAll(d.run.data(QStringLiteral("51.mid")), "changed");
        EXPECT_TRUE(maintenance::verifyBackup(file).ok) << version;
        const maintenance::RestoreResult r = maintenance::restoreBackup(file, d.run.dataDir());
        ASSERT_TRUE(r.ok) << version << ' ' << r.error.toStdString();
        EXPECT_EQ(d.dataSetHashes(), inBackup) << version;
    }
}

TEST(SettingsFile, WhatTheProgramWritesAndEditorsSaveIsASettingsFile) {
    for (const QByteArray& good : {QByteArray(), QByteArray("[jbxx]\r\ngsmc=\xB6\xAB\xB7\xBD\r\n"),
                                   QByteArray("\xEF\xBB\xBF[a]\nk = v\n; note\n# note\n\n"),
                                   QByteArray("[a]\r\nempty=\r\n  indented = yes\t\r\n")})
        EXPECT_EQ(maintenance::settingsFileProblem(good), QString()) << good.toStdString();
    for (const QByteArray& bad : {QByteArray("\xEF\xBB\xBF\xFF\xFE"), QByteArray("[a]\r\n=v\r\n"),
                                  QByteArray("[a]\r\nkey\r\n"), QByteArray("[a]\x1b\r\n")})
        EXPECT_NE(maintenance::settingsFileProblem(bad), QString()) << bad.toStdString();
}

// --- The room on the disk ------------------------------------------------------

// A small file system of its own for the data folder, where the test may
// mount one.
class SmallDisk {
public:
    explicit SmallDisk(const QString& at) : at_(QFile::encodeName(at)) {
        QDir().mkpath(at);
        if (::mount("tmpfs", at_.constData(), "tmpfs", 0, "size=64m,mode=0700") == 0)
            mounted_ = true;
        else
            why_ = std::string("no tmpfs can be mounted here: ") + std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return why_; }
    quint64 available() const {
        struct statvfs s {};
        ::statvfs(at_.constData(), &s);
        return quint64(s.f_bavail) * s.f_frsize;
    }

private:
    QByteArray at_;
    bool mounted_ = false;
    std::string why_;
};

TEST(DiskRoom, ABackupThatWouldLeaveLessThanTheMarginFreeIsRefusedBeforeAnythingIsWritten) {
    DataSet d;
    const QString data = d.path(QStringLiteral("stick/data/"));
    SmallDisk disk(data);
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
    for (const QString& f : maintenance::BackupFileList()) ASSERT_TRUE(QFile::copy(d.run.data(f), data + f));
    const quint64 free = disk.available();
    ASSERT_GT(free, maintenance::kDiskMarginBytes + (1 << 20));
    const qint64 tooMuch = qint64(free - maintenance::kDiskMarginBytes + 1);

    RawBackup whole = dataSetBackup(d, 2);
    whole.declaredTotal = tooMuch;
    RawBackup entry = dataSetBackup(d, 1);
    entry.entries[0].declaredLength = tooMuch;
    const struct {
        const char* what;
        QByteArray bytes;
        const char* refusal;
    } cases[] = {
        {"the header's total", whole.bytes(), "the backup needs"},
        {"one entry's length in the first format", entry.bytes(), "bak/khb.edb needs"},
    };
    for (const auto& c : cases) {
        const QString file = d.path(QStringLiteral("big.wbak"));
        ASSERT_TRUE(writeAll(file, c.bytes));
        const auto before = testsupport::folderHashes(data);
        const maintenance::RestoreResult r = maintenance::restoreBackup(file, data);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.refusal)) && r.error.contains(QStringLiteral("free")))
            << c.what << ": " << r.error.toStdString();
        EXPECT_EQ(testsupport::folderHashes(data), before) << c.what;
    }
    // A backup that fits restores on the same disk.
    const QString fits = d.path(QStringLiteral("fits.wbak"));
    ASSERT_TRUE(writeAll(fits, dataSetBackup(d, 2).bytes()));
    const maintenance::RestoreResult r = maintenance::restoreBackup(fits, data);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
}

}  // namespace
