// The buttons and inputs of the customer form, action by action. Each action
// runs from two different starting states, so "unchanged" is really tested.
#include "platform/ui/message_box.h"
#include "tests/customers/form_harness.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

const char* const kButtons[] = {"按钮1", "按钮2", "按钮3", "按钮4", "按钮5", "按钮6"};

struct Harness : testsupport::FormHarness {
    Harness() {
        addRegion(QStringLiteral("华北"), 1);
        addCustomer(QStringLiteral("甲公司"), QStringLiteral("华北"), QStringLiteral("jgs"));
        addCustomer(QStringLiteral("乙公司"), QStringLiteral("华北"), QStringLiteral("ygs"));
        addCustomer(QStringLiteral("丙公司"), QStringLiteral("华北"), QStringLiteral("bgs"));
    }
    // "1" on, "0" off for the six buttons, then the inputs.
    std::string state() const {
        std::string s;
        for (const char* b : kButtons) s += button(b)->isEnabled() ? '1' : '0';
        s += ' ';
        s += nameBox()->isEnabled() ? '1' : '0';
        return s;
    }
    bool inputsAgree() const {
        const bool on = nameBox()->isEnabled();
        for (const char* name : {"编辑框2", "编辑框3", "编辑框4", "编辑框5", "编辑框6", "编辑框7", "编辑框8",
                                 "编辑框9", "编辑框13", "编辑框10", "编辑框14", "编辑框15"})
            if (edit(name)->isEnabled() != on) return false;
        return child<QWidget>("编辑框16")->isEnabled() == on && regionBox()->isEnabled() == on &&
               page->photoBox()->isEnabled() == on && button("超级按钮1")->isEnabled() == on &&
               button("超级按钮2")->isEnabled() == on;
    }
    void setState(const std::string& s) {
        for (int i = 0; i < 6; ++i) button(kButtons[i])->setEnabled(s[std::size_t(i)] == '1');
        const bool on = s[7] == '1';
        for (QWidget* w : page->findChildren<QWidget*>())
            if (w->objectName().startsWith(QStringLiteral("编辑框")) || w == regionBox() ||
                w == page->photoBox() || w->objectName().startsWith(QStringLiteral("超级按钮")))
                w->setEnabled(on);
    }
};

TEST(ButtonStates, MainWindowCreated) {
    for (int level : {1, 0}) {
        SCOPED_TRACE(level);
        Harness h;
        h.start(level);
        EXPECT_EQ(h.state(), level ? "111111 0" : "000000 0");
        EXPECT_TRUE(h.inputsAgree());
        for (const char* other : {"按钮7", "按钮8", "按钮9"})
            EXPECT_EQ(h.button(other)->isEnabled(), level == 1) << other;
    }
}

TEST(ButtonStates, OperatorChangeFollowsLevel) {
    Harness h;
    h.start(1);
    h.page->applyOperatorLevel(app::OperatorLevel::Ordinary);
    EXPECT_EQ(h.state(), "000000 0");
    h.page->applyOperatorLevel(app::OperatorLevel::Advanced);
    EXPECT_EQ(h.state(), "111111 0");
}

struct Row {
    const char* action;
    std::function<void(Harness&)> prepare;  // the form's content and cursor
    std::function<void(Harness&)> act;
    const char* expect;  // six buttons then inputs: 1 on, 0 off, - unchanged
    bool clears;         // the inputs end empty
};

void clickButton(Harness& h, const char* name) { h.click(name); }

const Row kRows[] = {
    {"继续", {}, [](Harness& h) { clickButton(h, "按钮1"); }, "01--10 1", true},
    {"保存", [](Harness& h) { h.fill(QStringLiteral("丁公司"), QStringLiteral("华北")); },
     [](Harness& h) { clickButton(h, "按钮2"); }, "------ -", true},
    {"浏览上一个 from record 2", [](Harness& h) { h.showRecord(2); },
     [](Harness& h) { clickButton(h, "按钮3"); }, "---111 -", false},
    {"浏览上一个 on record 1", [](Harness& h) { h.showRecord(1); },
     [](Harness& h) { clickButton(h, "按钮3"); }, "--0111 -", false},
    {"浏览下一个 from record 2", [](Harness& h) { h.showRecord(2); },
     [](Harness& h) { clickButton(h, "按钮4"); }, "--1-11 -", false},
    {"浏览下一个 on the last record", [](Harness& h) { h.showRecord(3); },
     [](Harness& h) { clickButton(h, "按钮4"); }, "--1011 -", false},
    {"修改", [](Harness& h) { h.showRecord(2); }, [](Harness& h) { clickButton(h, "按钮5"); }, "----00 -",
     true},
    {"删除", [](Harness& h) { h.showRecord(2); }, [](Harness& h) { clickButton(h, "按钮6"); }, "----00 -",
     true},
    {"查 询", [](Harness& h) { h.codeBox()->setText(QStringLiteral("bgs")); },
     [](Harness& h) { clickButton(h, "按钮9"); }, "----11 -", false},
    {"tree click on a customer",
     {},
     [](Harness& h) {
         h.view.expandItem(h.treeItem(QStringLiteral("华北")));
         h.pick(h.treeItem(QStringLiteral("乙公司")));
     },
     "1---11 -",
     false},
    {"menu 添加客户", {}, [](Harness& h) { h.page->prepareNewCustomerEntry(); }, "------ 1", false},
};

// The button an action clicks must be on in every starting state.
const char* actingButton(const std::string& action) {
    if (action.rfind("继续", 0) == 0) return "按钮1";
    if (action.rfind("保存", 0) == 0) return "按钮2";
    if (action.rfind("浏览上一个", 0) == 0) return "按钮3";
    if (action.rfind("浏览下一个", 0) == 0) return "按钮4";
    if (action.rfind("修改", 0) == 0) return "按钮5";
    if (action.rfind("删除", 0) == 0) return "按钮6";
    return nullptr;
}

std::string expected(const char* expect, const std::string& before) {
    std::string out = before;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (expect[i] != '-') out[i] = expect[i];
    return out;
}

TEST(ButtonStates, EachActionRowByRow) {
    for (const Row& row : kRows) {
        for (std::string before : {std::string("111111 1"), std::string("000000 0")}) {
            SCOPED_TRACE(std::string(row.action) + " from " + before);
            Harness h;
            platform::ScriptedMessageBoxes boxes;  // confirmations answered OK
            h.start(1);
            if (const char* b = actingButton(row.action)) {
                for (int i = 0; i < 6; ++i)
                    if (std::string(b) == kButtons[i]) before[std::size_t(i)] = '1';
            }
            h.setState(before);
            if (row.prepare) row.prepare(h);
            ASSERT_EQ(h.state(), before);
            row.act(h);
            EXPECT_EQ(h.state(), expected(row.expect, before));
            EXPECT_TRUE(h.inputsAgree());
            if (row.clears) {
                EXPECT_TRUE(h.formEmpty());
            } else if (std::string(row.action) != "menu 添加客户") {
                EXPECT_FALSE(h.formEmpty());
            }
            EXPECT_TRUE(boxes.boxes().size() == 0 || std::string(row.action) == "修改" ||
                        std::string(row.action) == "删除");
        }
    }
}

}  // namespace
