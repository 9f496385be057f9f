// The buttons and inputs of the customer form, action by action. Each action
// runs from two different starting states, so "unchanged" is really tested.
#include "platform/message_box.h"
#include "tests/customers/form_harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const char* const kButtons[] = {"continueButton", "saveButton",   "previousButton",
                                "nextButton",     "modifyButton", "deleteButton"};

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
        for (const char* name : {"addressEdit", "contactEdit", "contactPhoneEdit", "mobileEdit",
                                 "phone1Edit", "phone2Edit", "faxEdit", "webEdit", "emailEdit",
                                 "accountEdit", "postCodeEdit", "shortCodeEdit"})
            if (edit(name)->isEnabled() != on) return false;
        return child<QWidget>("remarksEdit")->isEnabled() == on && regionBox()->isEnabled() == on &&
               page->photoBox()->isEnabled() == on && button("addPhotoButton")->isEnabled() == on &&
               button("clearPhotoButton")->isEnabled() == on;
    }
    void setState(const std::string& s) {
        for (int i = 0; i < 6; ++i) button(kButtons[i])->setEnabled(s[std::size_t(i)] == '1');
        const bool on = s[7] == '1';
        for (QWidget* w : page->findChildren<QWidget*>())
            if (w->objectName().endsWith(QLatin1String("Edit")) || w == regionBox() ||
                w == page->photoBox() || w->objectName().endsWith(QLatin1String("PhotoButton")))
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
        for (const char* other : {"exitButton", "printButton", "queryButton"})
            EXPECT_EQ(h.button(other)->isEnabled(), level == 1) << other;
    }
}

TEST(ButtonStates, OperatorChangeFollowsLevel) {
    Harness h;
    h.start(1);
    h.page->applyOperatorLevel(0);
    EXPECT_EQ(h.state(), "000000 0");
    h.page->applyOperatorLevel(1);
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
    {"继续", {}, [](Harness& h) { clickButton(h, "continueButton"); }, "01--10 1", true},
    {"保存", [](Harness& h) { h.fill(QStringLiteral("丁公司"), QStringLiteral("华北")); },
     [](Harness& h) { clickButton(h, "saveButton"); }, "------ -", true},
    {"浏览上一个 from record 2", [](Harness& h) { h.showRecord(2); },
     [](Harness& h) { clickButton(h, "previousButton"); }, "---111 -", false},
    {"浏览上一个 on record 1", [](Harness& h) { h.showRecord(1); },
     [](Harness& h) { clickButton(h, "previousButton"); }, "--0111 -", false},
    {"浏览下一个 from record 2", [](Harness& h) { h.showRecord(2); },
     [](Harness& h) { clickButton(h, "nextButton"); }, "--1-11 -", false},
    {"浏览下一个 on the last record", [](Harness& h) { h.showRecord(3); },
     [](Harness& h) { clickButton(h, "nextButton"); }, "--1011 -", false},
    {"修改", [](Harness& h) { h.showRecord(2); },
     [](Harness& h) { clickButton(h, "modifyButton"); }, "----00 -", true},
    {"删除", [](Harness& h) { h.showRecord(2); },
     [](Harness& h) { clickButton(h, "deleteButton"); }, "----00 -", true},
    {"查 询", [](Harness& h) { h.codeBox()->setText(QStringLiteral("bgs")); },
     [](Harness& h) { clickButton(h, "queryButton"); }, "----11 -", false},
    {"tree click on a customer", {},
     [](Harness& h) {
         h.view.expandItem(h.treeItem(QStringLiteral("华北")));
         h.pick(h.treeItem(QStringLiteral("乙公司")));
     },
     "1---11 -", false},
    {"menu 添加客户", {}, [](Harness& h) { h.page->prepareNewCustomerEntry(); }, "------ 1", false},
};

// The button an action clicks must be on in every starting state.
const char* actingButton(const std::string& action) {
    if (action.rfind("继续", 0) == 0) return "continueButton";
    if (action.rfind("保存", 0) == 0) return "saveButton";
    if (action.rfind("浏览上一个", 0) == 0) return "previousButton";
    if (action.rfind("浏览下一个", 0) == 0) return "nextButton";
    if (action.rfind("修改", 0) == 0) return "modifyButton";
    if (action.rfind("删除", 0) == 0) return "deleteButton";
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
            if (row.clears) EXPECT_TRUE(h.formEmpty());
            else if (std::string(row.action) != "menu 添加客户") EXPECT_FALSE(h.formEmpty());
            EXPECT_TRUE(boxes.boxes().size() == 0 || std::string(row.action) == "修改" ||
                        std::string(row.action) == "删除");
        }
    }
}

}  // namespace
