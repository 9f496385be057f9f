// The model side of the icon page: the bouncing labels' motion, the customer
// tooltip text and the icon list's items.
#include "customers/bouncing_motion.h"
#include "customers/customer_tooltip.h"
#include "customers/icon_list_model.h"
#include "program/program.h"
#include "store/tables.h"
#include "tests/support/run_dir.h"

#include <set>

#include <gtest/gtest.h>

namespace {

using customers::BounceBounds;
using customers::BounceDirection;
using customers::BounceState;
using customers::bounceStep;

constexpr BounceDirection L = BounceDirection::Left;
constexpr BounceDirection R = BounceDirection::Right;

struct StepCase {
    BounceState from;
    BounceBounds bounds;
    BounceState to;
};

TEST(BounceStep, MovesTwoPixelsAndTurnsAtTheBounds) {
    const StepCase cases[] = {
        {{85, L}, {-10, 180}, {83, L}},
        {{85, R}, {-10, 180}, {87, R}},
        {{-7, L}, {-10, 180}, {-9, L}},
        {{-9, L}, {-10, 180}, {-9, R}},  // -11 is beyond -10: back and turn
        {{-8, L}, {-10, 180}, {-8, R}},  // -10 is at the bound: back and turn
        {{177, R}, {-10, 180}, {179, R}},
        {{179, R}, {-10, 180}, {179, L}},
        {{178, R}, {-10, 180}, {178, L}},
        {{-19, L}, {-20, 106}, {-19, R}},
        {{105, R}, {-20, 106}, {105, L}},
        {{-40, L}, {-20, 106}, {-40, R}},  // already beyond: stays and turns
    };
    for (const StepCase& c : cases) {
        const BounceState got = bounceStep(c.from, c.bounds);
        EXPECT_EQ(got.x, c.to.x) << "from " << c.from.x;
        EXPECT_EQ(got.direction, c.to.direction) << "from " << c.from.x;
    }
}

struct SwingCase {
    int start;
    BounceBounds bounds;
    int low;
    int high;
};

TEST(BounceStep, SwingsBetweenTheDesignedExtremes) {
    const SwingCase cases[] = {
        {85, customers::kCompanyBannerBounds, -9, 179},
        {49, customers::kPersonLabelBounds, -19, 105},
    };
    for (const SwingCase& c : cases) {
        BounceState s{c.start, L};
        int low = s.x, high = s.x, turns = 0;
        for (int i = 0; i < 1000; ++i) {
            const BounceState next = bounceStep(s, c.bounds);
            if (next.direction != s.direction) ++turns;
            s = next;
            low = std::min(low, s.x);
            high = std::max(high, s.x);
        }
        EXPECT_EQ(low, c.low) << c.start;
        EXPECT_EQ(high, c.high) << c.start;
        EXPECT_GE(turns, 4) << c.start;
    }
}

TEST(CustomerTooltipText, CarriesEveryPieceWithEmptyFieldsIncluded) {
    QStringList fields;
    for (int i = 1; i <= 15; ++i) fields << QString();
    fields[0] = QStringLiteral("东方公司");
    fields[1] = QStringLiteral("杭州路1号");
    fields[9] = QStringLiteral("a@b.cn");
    fields[11] = QStringLiteral("西湖区");
    fields[14] = QStringLiteral("第一行\r\n第二行");
    const QString expected = QStringLiteral(
        "客户名：东方公司\r\n客户地址：杭州路1号\r\n联系人：\r\n联系电话：\r\n联系手机：\r\n公司电话1：\r\n公"
        "司电话2："
        "\r\n公司传真：\r\n网页：\r\n电子邮件：：a@b."
        "cn\r\n公司帐号：\r\n区域：西湖区\r\n邮政编码：\r\n拼音简码："
        "\r\n备注：第一行\r\n第二行");
    const QString got = customers::customerTooltipText(fields);
    ASSERT_EQ(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "at " << i;
}

TEST(CustomerTooltipText, MissingFieldsCountAsEmpty) {
    EXPECT_EQ(customers::customerTooltipText({QStringLiteral("甲")}),
              QStringLiteral("客户名：甲\r\n客户地址：\r\n联系人：\r\n联系电话：\r\n联系手机：\r\n公司电话1："
                             "\r\n公司电话2：\r\n公司传真：\r\n网页：\r\n电子邮件：：\r\n公司帐号：\r\n区域："
                             "\r\n邮政编码：\r\n拼音简码：\r\n备注："));
}

struct IconModelTest : ::testing::Test {
    testsupport::TempRunDir run;
    app::Program program{run.runDir(), run.registryFile()};

    store::Table customers() { return program.table(store::kCustomerFile); }
    void add(const QString& name, const QString& contact) {
        store::Values v(store::customer::kFieldCount, QString());
        v[store::customer::Name - 1] = name;
        v[store::customer::Contact - 1] = contact;
        v[store::customer::Photo - 1] = QByteArray("photo");
        customers().append(v);
    }
};

TEST_F(IconModelTest, AnEmptyTableGivesNoItems) {
    customers::IconListModel model;
    model.fill(customers());
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(IconModelTest, OneItemPerRecordInRecordOrderKeepingItsRecordNumber) {
    add(QStringLiteral("乙"), QStringLiteral("x"));
    add(QStringLiteral("甲"), QStringLiteral("y"));
    add(QStringLiteral("乙"), QStringLiteral("z"));
    customers::IconListModel model;
    model.setIcon(QIcon());
    model.fill(customers());
    ASSERT_EQ(model.rowCount(), 3);
    const QStringList names{QStringLiteral("乙"), QStringLiteral("甲"), QStringLiteral("乙")};
    for (int row = 0; row < 3; ++row) {
        const QModelIndex index = model.index(row);
        EXPECT_EQ(model.data(index).toString(), names[row]);
        EXPECT_EQ(model.data(index, customers::IconListModel::RecordRole).toInt(), row + 1);
    }
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(IconModelTest, NamesAreReadAPageAtATimeWhenAskedForAndTheCursorStays) {
    store::Values v(store::customer::kFieldCount, QString());
    std::vector<store::Values> records;
    for (int i = 1; i <= 200; ++i) {
        v[store::customer::Name - 1] = QStringLiteral("客户%1").arg(i);
        records.push_back(v);
    }
    store::Table t = customers();
    t.appendAll(records);
    t.goTo(7);
    customers::IconListModel model;
    model.fill(t);
    EXPECT_EQ(model.rowCount(), 200);
    EXPECT_EQ(model.pageReads(), 0);
    EXPECT_EQ(model.data(model.index(149)).toString(), QStringLiteral("客户150"));
    EXPECT_EQ(model.pageReads(), 1);
    EXPECT_EQ(model.data(model.index(150)).toString(), QStringLiteral("客户151"));
    EXPECT_EQ(model.data(model.index(199)).toString(), QStringLiteral("客户200"));
    EXPECT_EQ(model.pageReads(), 2);
    EXPECT_EQ(model.data(model.index(200)), QVariant());
    EXPECT_EQ(t.position(), 7);
}

TEST_F(IconModelTest, AClosedTableShowsEmptyCaptionsWhileReadsThrow) {
    add(QStringLiteral("甲"), QStringLiteral("a"));
    customers::IconListModel model;
    model.fill(customers());
    program.closeAllTables();
    EXPECT_EQ(model.data(model.index(0)).toString(), QString());
    EXPECT_EQ(model.data(model.index(0)).toString(), QString());
    EXPECT_THROW(model.name(0), store::StoreError);
}

TEST_F(IconModelTest, EachItemOfOneNameShowsItsOwnCustomer) {
    add(QStringLiteral("同名公司"), QStringLiteral("张三"));
    add(QStringLiteral("别的公司"), QStringLiteral("李四"));
    add(QStringLiteral("同名公司"), QStringLiteral("王五"));
    store::Table t = customers();
    const auto first = customers::customerTooltipFor(t, 1, QStringLiteral("同名公司"));
    const auto third = customers::customerTooltipFor(t, 3, QStringLiteral("同名公司"));
    ASSERT_TRUE(first && third);
    EXPECT_TRUE(first->contains(QStringLiteral("\r\n联系人：张三\r\n")));
    EXPECT_TRUE(third->contains(QStringLiteral("\r\n联系人：王五\r\n")));
}

TEST_F(IconModelTest, AnItemWhoseRecordMovedFallsBackToTheFirstOfItsName) {
    add(QStringLiteral("甲"), QStringLiteral("张三"));
    add(QStringLiteral("乙"), QStringLiteral("李四"));
    store::Table t = customers();
    // Record 1 is gone since the list was filled: item 2 ("乙") now finds
    // record 1.
    t.goTo(1);
    t.markDeleted();
    t.purge();
    const auto text = customers::customerTooltipFor(t, 2, QStringLiteral("乙"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("联系人：李四")));
    EXPECT_FALSE(customers::customerTooltipFor(t, 1, QStringLiteral("甲")));
}

}  // namespace
