// What the shared database sends, read without a server: change notices are
// taken only in the triggers' own shape, and a value is read only as the type
// its column was made with (never a value of another width as 0).

#include "store/database_wire.h"

#include "store/tables.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using store::pg::Cell;

struct NoticeCase {
    const char* payload;
    bool taken;
    const char* table;
    bool all;
    std::vector<long long> keys;
};

const NoticeCase kNotices[] = {
    {"khb 12", true, "khb", false, {12}},
    {"khb 12 13 9223372036854775807", true, "khb", false, {12, 13, 9223372036854775807LL}},
    {"drjl *", true, "drjl", true, {}},
    {"bcxx 7 7", true, "bcxx", false, {7, 7}},
    // The shape of an earlier version, and what a role of its own may send.
    {"khb r 12 13", false, "", false, {}},
    {"khb a 12:0 13:0", false, "", false, {}},
    {"khb c 12:1", false, "", false, {}},
    {"khb", false, "", false, {}},
    {"khb ", false, "", false, {}},
    {"khb 12 ", false, "", false, {}},
    {"khb  12", false, "", false, {}},
    {" khb 12", false, "", false, {}},
    {"khb 012", false, "", false, {}},
    {"khb 0", false, "", false, {}},
    {"khb -3", false, "", false, {}},
    {"khb +3", false, "", false, {}},
    {"khb 9223372036854775808", false, "", false, {}},
    {"khb 99999999999999999999", false, "", false, {}},
    {"khb * 12", false, "", false, {}},
    {"khb 12 *", false, "", false, {}},
    {"KHB 12", false, "", false, {}},
    {"1khb 12", false, "", false, {}},
    {"kh;b 12", false, "", false, {}},
    {"khb\t12", false, "", false, {}},
    {"", false, "", false, {}},
};

TEST(DatabaseNotices, OnlyTheTriggersShapeIsTaken) {
    for (const NoticeCase& c : kNotices) {
        SCOPED_TRACE(c.payload);
        const auto n = store::pg::parseNotice(c.payload);
        ASSERT_EQ(n.has_value(), c.taken);
        if (!n) continue;
        EXPECT_EQ(n->table, QLatin1String(c.table));
        EXPECT_EQ(n->all, c.all);
        EXPECT_EQ(n->keys, c.keys);
    }
}

TEST(DatabaseNotices, APayloadIsBounded) {
    std::string most = "khb";
    for (std::size_t i = 0; i < store::pg::kNoticeKeysAtMost; ++i) most += " " + std::to_string(1000000 + i);
    ASSERT_TRUE(store::pg::parseNotice(most).has_value());
    EXPECT_EQ(store::pg::parseNotice(most)->keys.size(), store::pg::kNoticeKeysAtMost);
    EXPECT_FALSE(store::pg::parseNotice(most + " 5").has_value());  // one key more
    std::string long_ = "khb 1";
    while (long_.size() <= store::pg::kNoticeBytesAtMost) long_ += " 1";
    EXPECT_FALSE(store::pg::parseNotice(long_).has_value());
}

TEST(DatabaseNotices, EachSchemaHasAChannelOfItsOwn) {
    EXPECT_EQ(store::pg::channelOf(QStringLiteral("public")), QStringLiteral("dv_changes.public"));
    EXPECT_NE(store::pg::channelOf(QStringLiteral("office_a")),
              store::pg::channelOf(QStringLiteral("office_b")));
    const QString fits(52, QLatin1Char('s'));
    EXPECT_EQ(store::pg::channelOf(fits), QStringLiteral("dv_changes.") + fits);
    // Longer names would not fit a channel's 63 bytes: the MD5 of the name.
    const QString longer = fits + QLatin1Char('t');
    const QByteArray md5 = QCryptographicHash::hash(longer.toUtf8(), QCryptographicHash::Md5).toHex();
    EXPECT_EQ(store::pg::channelOf(longer), QStringLiteral("dv_changes.") + QString::fromLatin1(md5));
    EXPECT_LE(store::pg::channelOf(longer).toUtf8().size(), 63);
    // Counted in bytes, as the server counts them.
    const QString chinese = QString(18, QChar(0x4E2D));  // 54 bytes in UTF-8
    EXPECT_EQ(store::pg::channelOf(chinese).size(), 11 + 32);
}

std::string bigEndian(qint64 v) {
    std::string s(8, '\0');
    qToBigEndian(v, s.data());
    return s;
}

struct CellCase {
    const char* name;
    Cell cell;
    enum Kind { Bigint, Boolean, Text, Bytes } read;
    bool refused;
};

const std::string kEight = bigEndian(1234567890123LL);
const std::string kFour("\0\0\0\x07", 4);
const std::string kOne("\x01", 1);
const std::string kTwo("\x02", 1);
const std::string kText = "河南";

const CellCase kCells[] = {
    {"bigint", {store::pg::kBigintType, false, kEight}, CellCase::Bigint, false},
    {"an integer column's four bytes", {23, false, kFour}, CellCase::Bigint, true},
    {"a bigint column's four bytes", {store::pg::kBigintType, false, kFour}, CellCase::Bigint, true},
    {"a NULL bigint", {store::pg::kBigintType, true, {}}, CellCase::Bigint, true},
    {"a text where a bigint belongs", {store::pg::kTextType, false, kEight}, CellCase::Bigint, true},
    {"boolean", {store::pg::kBooleanType, false, kOne}, CellCase::Boolean, false},
    {"a boolean of 2", {store::pg::kBooleanType, false, kTwo}, CellCase::Boolean, true},
    {"an integer where a boolean belongs", {23, false, kFour}, CellCase::Boolean, true},
    {"a NULL boolean", {store::pg::kBooleanType, true, {}}, CellCase::Boolean, true},
    {"text", {store::pg::kTextType, false, kText}, CellCase::Text, false},
    {"a NULL text", {store::pg::kTextType, true, {}}, CellCase::Text, false},
    {"a varchar where a text belongs", {1043, false, kText}, CellCase::Text, true},
    {"bytea", {store::pg::kByteaType, false, kTwo}, CellCase::Bytes, false},
    {"a text where a bytea belongs", {store::pg::kTextType, false, kText}, CellCase::Bytes, true},
};

TEST(DatabaseValues, AValueIsReadOnlyAsTheTypeItsColumnWasMade) {
    for (const CellCase& c : kCells) {
        SCOPED_TRACE(c.name);
        const auto read = [&] {
            switch (c.read) {
                case CellCase::Bigint:
                    return QVariant(store::pg::bigintOf(c.cell));
                case CellCase::Boolean:
                    return QVariant(store::pg::booleanOf(c.cell));
                case CellCase::Text:
                    return QVariant(store::pg::textOf(c.cell));
                case CellCase::Bytes:
                    return QVariant(store::pg::bytesOf(c.cell));
            }
            return QVariant();
        };
        if (c.refused) {
            EXPECT_THROW(read(), store::StoreError);
            continue;
        }
        const QVariant v = read();
        switch (c.read) {
            case CellCase::Bigint:
                EXPECT_EQ(v.toLongLong(), 1234567890123LL);
                break;
            case CellCase::Boolean:
                EXPECT_TRUE(v.toBool());
                break;
            case CellCase::Text:
                EXPECT_EQ(v.toString(), c.cell.null ? QString() : QStringLiteral("河南"));
                break;
            case CellCase::Bytes:
                EXPECT_EQ(v.toByteArray(), QByteArray("\x02"));
                break;
        }
    }
}

TEST(DatabaseValues, ARecordIsReadOnlyWhenEveryCellFitsItsField) {
    const store::Layout& layout = store::userLayout();  // two texts and a logical
    const Cell name{store::pg::kTextType, false, kText};
    const Cell hash{store::pg::kTextType, false, "h"};
    const Cell yes{store::pg::kBooleanType, false, kOne};
    const std::vector<Cell> fits = {name, hash, yes};
    const store::Values v = store::pg::decodeRecord(layout, fits, true);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].toString(), QStringLiteral("河南"));
    EXPECT_EQ(v[2].toBool(), true);
    EXPECT_THROW(store::pg::decodeRecord(layout, std::vector<Cell>{name, hash}, true), store::StoreError);
    EXPECT_THROW(store::pg::decodeRecord(layout, std::vector<Cell>{name, hash, yes, yes}, true),
                 store::StoreError);
    EXPECT_THROW(store::pg::decodeRecord(layout, std::vector<Cell>{name, yes, yes}, true), store::StoreError);

    // A byte array is read only when asked for; a date is a text.
    const store::Layout& persons = store::personLayout();
    std::vector<Cell> person(persons.size(), Cell{store::pg::kTextType, false, "x"});
    person[store::person::Birthday - 1] = Cell{store::pg::kTextType, false, "1988-02-29T00:00:00.000"};
    const store::Values p = store::pg::decodeRecord(persons, person, false);
    EXPECT_EQ(p[store::person::Birthday - 1].toDateTime().date(), QDate(1988, 2, 29));
    person[store::person::Birthday - 1] = Cell{store::pg::kTextType, true, {}};
    EXPECT_FALSE(
        store::pg::decodeRecord(persons, person, false)[store::person::Birthday - 1].toDateTime().isValid());

    const store::Layout& customers = store::customerLayout();
    std::vector<Cell> customer(customers.size() - 1, Cell{store::pg::kTextType, false, "x"});
    const store::Values withoutPhoto = store::pg::decodeRecord(customers, customer, false);
    EXPECT_FALSE(withoutPhoto[store::customer::Photo - 1].isValid());
    EXPECT_THROW(store::pg::decodeRecord(customers, customer, true), store::StoreError);
}

}  // namespace
