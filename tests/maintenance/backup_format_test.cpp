// The backup file format on its own: what the writer writes the reader gives
// back, and whatever is wrong with a file the reader refuses.
#include "maintenance/backup_format.h"

#include "tests/maintenance/data_set.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

using maintenance::BackupReader;
using maintenance::BackupWriter;
using maintenance::FormatError;
using testsupport::randomBytes;
using testsupport::RawBackup;

struct Item {
    QByteArray name;
    QByteArray content;
};

QByteArray write(const std::vector<Item>& items) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    BackupWriter w(out);
    w.begin(quint32(items.size()));
    for (const Item& i : items) {
        w.beginEntry(i.name, quint64(i.content.size()));
        // In uneven pieces, as files are read.
        for (qsizetype at = 0; at < i.content.size(); at += 70001)
            w.write(i.content.constData() + at, std::min<qsizetype>(70001, i.content.size() - at));
        w.endEntry();
    }
    w.finish();
    EXPECT_EQ(w.written(), quint64(bytes.size()));
    return bytes;
}

std::vector<Item> read(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    BackupReader r(in);
    std::vector<Item> items(r.readHeader());
    for (Item& i : items) {
        const BackupReader::Entry e = r.nextEntry();
        i.name = e.name;
        r.readContent([&i](const char* data, qsizetype size) { i.content.append(data, size); });
        EXPECT_EQ(quint64(i.content.size()), e.length);
    }
    r.finish();
    return items;
}

// The error text of reading bytes, or "" when they read.
QString refusal(const QByteArray& bytes) {
    try {
        read(bytes);
    } catch (const FormatError& e) {
        return e.message();
    }
    return QString();
}

std::vector<Item> sample() {
    QByteArray compressible;
    for (int i = 0; i < 200000; ++i) compressible += QByteArray::number(i % 977) + ',';
    return {{"bak\\empty.ini", QByteArray()},
            {"bak\\khb.edb", compressible},
            {"bak\\photo.edt", randomBytes(3 << 20, 7)},
            {"bak\\中文名.grd", QByteArray("x")}};
}

TEST(BackupFormat, WhatIsWrittenReadsBackByteForByte) {
    const std::vector<Item> items = sample();
    const QByteArray bytes = write(items);
    const std::vector<Item> back = read(bytes);
    ASSERT_EQ(back.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(back[i].name, items[i].name);
        EXPECT_TRUE(back[i].content == items[i].content) << i;
    }
    EXPECT_TRUE(
        bytes.startsWith(QByteArray("\x89"
                                    "DVBAK\r\n",
                                    8)));
    // Compressible content is compressed; random content costs little more than itself.
    EXPECT_LT(bytes.size(), items[1].content.size() / 4 + items[2].content.size() + 4096);
}

TEST(BackupFormat, TheHandBuiltFileOfTheTestsIsTheSameFormat) {
    RawBackup raw;
    for (const Item& i : sample()) raw.add(i.name, i.content);
    EXPECT_EQ(refusal(raw.bytes()), QString());
}

TEST(BackupFormat, NamesOfOneByteAndOfTheLongestLengthReadBackAndOneByteMoreIsRefused) {
    const QByteArray longest(maintenance::kMaxNameBytes, 'n');
    const std::vector<Item> items = {{"a", "one"}, {longest, "two"}};
    const std::vector<Item> back = read(write(items));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, QByteArray("a"));
    EXPECT_EQ(back[1].name, longest);

    for (const QByteArray& name : {QByteArray(), longest + 'n'}) {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        BackupWriter w(out);
        w.begin(1);
        EXPECT_THROW(w.beginEntry(name, 1), FormatError) << name.size();

        RawBackup raw;
        raw.add(name, "x");
        EXPECT_TRUE(refusal(raw.bytes()).contains(QStringLiteral("an entry name of"))) << name.size();
    }
}

TEST(BackupFormat, AnEntryMustGetExactlyItsLength) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    {
        BackupWriter w(out);
        w.begin(1);
        w.beginEntry("bak\\a", 3);
        EXPECT_THROW(w.write("abcd", 4), FormatError);
    }
    {
        BackupWriter w(out);
        w.begin(1);
        w.beginEntry("bak\\a", 3);
        w.write("ab", 2);
        EXPECT_THROW(w.endEntry(), FormatError);
    }
    {
        BackupWriter w(out);
        w.begin(2);
        w.beginEntry("bak\\a", 0);
        w.endEntry();
        EXPECT_THROW(w.finish(), FormatError);  // one entry short
    }
}

TEST(BackupFormat, EveryFlippedByteIsRefused) {
    const QByteArray good = write(sample());
    // Every byte of the header, names and block sizes, and a spread over the rest.
    std::vector<int> offsets;
    for (int i = 0; i < 80; ++i) offsets.push_back(i);
    for (int i = 80; i < good.size(); i += 4099) offsets.push_back(i);
    for (int i = good.size() - 40; i < good.size(); ++i) offsets.push_back(i);
    for (int at : offsets) {
        QByteArray bad = good;
        bad[at] = char(bad[at] ^ 0x10);
        EXPECT_NE(refusal(bad), QString()) << "byte " << at;
    }
}

TEST(BackupFormat, EveryTruncationIsRefused) {
    const QByteArray good = write(sample());
    for (int size : {0, 1, 7, 8, 15, 16, 17, 30, 100, 5000, int(good.size()) / 2, int(good.size()) - 17,
                     int(good.size()) - 16, int(good.size()) - 1})
        EXPECT_NE(refusal(good.left(size)), QString()) << "size " << size;
    EXPECT_NE(refusal(good + 'x'), QString());
}

TEST(BackupFormat, ForeignFilesAreRefused) {
    RawBackup wrongMagic;
    wrongMagic.magic = "DVBAK\r\n\x89";
    wrongMagic.add("bak\\a", "a");
    EXPECT_EQ(refusal(wrongMagic.bytes()), QStringLiteral("not a backup file"));

    RawBackup newer;
    newer.version = maintenance::kFormatVersion + 1;
    newer.add("bak\\a", "a");
    EXPECT_TRUE(refusal(newer.bytes()).contains(QStringLiteral("unknown format version")));

    EXPECT_NE(refusal(QByteArray("3\r\nbak\\khb.edb\r\n")), QString());
    EXPECT_NE(refusal(randomBytes(10000, 3)), QString());
}

TEST(BackupFormat, AWrongEntryChecksumIsRefused) {
    RawBackup raw;
    raw.add("bak\\a", "abc");
    raw.entries[0].rightChecksum = false;
    EXPECT_EQ(refusal(raw.bytes()), QStringLiteral("an entry's checksum does not match"));
}

TEST(BackupFormat, ContentThatInflatesBeyondItsLengthIsRefused) {
    // 64 MiB of zeros compress to a few kilobytes but claim 100 bytes.
    RawBackup raw;
    raw.add("bak\\khb.edb", QByteArray(64 << 20, '\0'));
    raw.entries[0].declaredLength = 100;
    const QByteArray bytes = raw.bytes();
    EXPECT_LT(bytes.size(), 1 << 20);
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    BackupReader r(in);
    r.readHeader();
    r.nextEntry();
    qsizetype handedOn = 0;
    EXPECT_THROW(r.readContent([&handedOn](const char*, qsizetype n) { handedOn += n; }), FormatError);
    EXPECT_LE(handedOn, 100);
}

TEST(BackupFormat, LengthsBeyondTheBoundAreRefusedBeforeAnyContent) {
    RawBackup raw;
    raw.add("bak\\a", "a");
    raw.entries[0].declaredLength = qint64(maintenance::kMaxTotalBytes) + 1;
    EXPECT_TRUE(refusal(raw.bytes()).contains(QStringLiteral("claim more than")));

    // The first entry is whole; the second one's claim takes the total past the bound.
    RawBackup two;
    two.add("bak\\a", "a");
    two.add("bak\\b", "b");
    two.entries[1].declaredLength = qint64(maintenance::kMaxTotalBytes);
    QByteArray bytes = two.bytes();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    BackupReader r(in);
    r.readHeader();
    r.nextEntry();
    r.readContent([](const char*, qsizetype) {});
    try {
        r.nextEntry();
        ADD_FAILURE() << "the second entry was taken";
    } catch (const FormatError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("claim more than")));
    }
}

}  // namespace
