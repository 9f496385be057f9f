#pragma once
// The customer form page as the main window sets it up: a tree view with the
// region tree over it, the page, and the start-up steps that touch them, over
// a Program on a temporary run directory.

#include "customers/customer_form_page.h"
#include "customers/photo_box.h"
#include "program/guarded.h"
#include "regions/region_tree.h"
#include "tests/regions/region_data.h"
#include "tests/support/typing.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include <gtest/gtest.h>

namespace testsupport {

struct FormHarness : RegionData {
    QTreeWidget view;
    regions::RegionTree tree{program, &view};
    std::unique_ptr<customers::CustomerFormPage> page;
    int pageSwitches = 0;
    int exits = 0;

    // The page and the tree as the main window makes them, for an operator of
    // the given level: the same start-up steps, and the same connections.
    void start(int level = 1) {
        program.setOperatorLevel(level == 1 ? app::OperatorLevel::Advanced : app::OperatorLevel::Ordinary);
        page = std::make_unique<customers::CustomerFormPage>(program);
        QObject::connect(page.get(), &customers::CustomerFormPage::exitRequested, [this] { ++exits; });
        QObject::connect(&tree, &regions::RegionTree::itemPicked, [this] { ++pageSwitches; });
        QObject::connect(&tree, &regions::RegionTree::customerPicked, page.get(),
                         app::guarded(program, page.get(),
                                      [this](store::RecordKey key) { page->showPickedCustomer(key); }));
        page->startUp(program.operatorLevel());
        app::runGuarded(program, page.get(), [this] { tree.buildFirstLevel(); });
        view.show();
        page->show();
        page->activateWindow();
        (void)QTest::qWaitForWindowActive(page.get());
    }

    template <typename T>
    T* child(const char* name) const {
        return page->findChild<T*>(QString::fromUtf8(name));
    }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    QComboBox* regionBox() const { return page->regionBox(); }
    QLineEdit* nameBox() const { return page->nameBox(); }
    QLineEdit* codeBox() const { return edit("编辑框15"); }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }

    void fill(const QString& name, const QString& region) {
        nameBox()->setText(name);
        regionBox()->setEditText(region);
    }
    QStringList regionItems() const {
        QStringList out;
        for (int i = 0; i < regionBox()->count(); ++i) out << regionBox()->itemText(i);
        return out;
    }
    QTreeWidgetItem* treeItem(const QString& text) {
        auto found = view.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void pick(QTreeWidgetItem* item) {
        view.scrollToItem(item);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualItemRect(item).center());
    }
    // The form showing the customer at record n.
    void showRecord(int n) { ASSERT_TRUE(page->showCustomer(customers().keyOf(n))) << n; }
    // The place in record order of the customer the form holds; 0 for none.
    int position() {
        const auto& shown = page->shownCustomer();
        return shown ? customers().recordOf(shown->key) : 0;
    }
    bool formEmpty() const {
        const store::Values v = page->formValues();
        for (const QVariant& x : v)
            if (!(x.typeId() == QMetaType::QByteArray ? x.toByteArray().isEmpty() : x.toString().isEmpty()))
                return false;
        return true;
    }
};

}  // namespace testsupport
