#include "regions/region_entry_window.h"

#include "program/guarded.h"
#include "program/program.h"
#include "platform/ui/message_box.h"
#include "platform/core/pinyin.h"
#include "regions/region_box_list.h"
#include "regions/region_levels.h"
#include "regions/region_model.h"
#include "regions/region_tree.h"
#include "store/tables.h"
#include "ui_region_entry_window.h"

#include <QCompleter>
#include <QLineEdit>

namespace regions {

namespace {

// Adding to or removing from an editable box's list leaves its text alone
// (a first entry would otherwise become the text).
class KeepText {
public:
    explicit KeepText(QComboBox* box) : box_(box), text_(box->currentText()) {}
    ~KeepText() {
        const int index = box_->findText(text_, Qt::MatchExactly);
        box_->setCurrentIndex(index);
        box_->setEditText(text_);
    }

private:
    QComboBox* box_;
    QString text_;
};

void addEntry(QComboBox* box, const QString& text) {
    KeepText keep(box);
    box->addItem(text);
}

// The typed text is the name: an editable box does not complete it inline
// with a longer entry of its list.
void typeWithoutCompletion(QComboBox* box) { box->setCompleter(nullptr); }

void removeEntries(QComboBox* box, const QString& text) {
    KeepText keep(box);
    for (int i = box->count() - 1; i >= 0; --i)
        if (box->itemText(i) == text) box->removeItem(i);
}

}  // namespace

RegionEntryWindow::RegionEntryWindow(app::Program& program, RegionTree& tree,
                                     RegionBoxList& regionBox, QWidget* parent)
    : QWidget(parent, Qt::Window),
      program_(program),
      tree_(tree),
      regionBox_(regionBox),
      regions_(program, store::kRegionFile),
      ui_(std::make_unique<Ui::RegionEntryWindow>()) {
    ui_->setupUi(this);
    move(50, 50);
    ui_->ShortCodeLabel->setText(QString());

    ui_->NameBox->setFocus();
    canChange_ = program_.isAdvancedOperator();
    if (!canChange_) {
        ui_->saveButton->setEnabled(false);
        ui_->deleteButton->setEnabled(false);
        ui_->modifyButton->setEnabled(false);
    }
    typeWithoutCompletion(ui_->LevelBox);
    for (int k = 1; k <= 4; ++k) typeWithoutCompletion(parentBox(k));
    app::runGuarded(program_, this, [this] { fillLists(); });
    for (int level : {2, 3, 4, 5, 1}) ui_->LevelBox->addItem(RegionLevelName(level));
    ui_->LevelBox->setCurrentIndex(-1);
    setChangeButtons(false);

    connect(ui_->NameBox, &QLineEdit::textChanged, this, [this](const QString& name) {
        ui_->ShortCodeLabel->setText(platform::pinyin::initialsOf(name));
    });
    connect(ui_->LevelBox, &QComboBox::activated, this,
            [this](int index) { levelPicked(ui_->LevelBox->itemText(index)); });
    const auto guard = [this](auto action) { return app::guarded(program_, this, action); };
    connect(ui_->LevelBox->lineEdit(), &QLineEdit::returnPressed, this, guard([this] {
        if (canChange_) save();
    }));
    // A click on the entry already selected selects it again (fills the
    // fields anew); the keyboard moves the current row.
    for (int k = 1; k <= kLevelCount; ++k) {
        QListWidget* list = levelList(k);
        connect(list, &QListWidget::currentRowChanged, this,
                guard([this, k](int row) { listEntrySelected(k, row); }));
        connect(list, &QListWidget::itemClicked, this,
                guard([this, k, list](QListWidgetItem* item) { listEntrySelected(k, list->row(item)); }));
    }
    connect(ui_->saveButton, &QPushButton::clicked, this, guard([this] { save(); }));
    connect(ui_->deleteButton, &QPushButton::clicked, this, guard([this] { deleteRegion(); }));
    connect(ui_->modifyButton, &QPushButton::clicked, this, guard([this] { modify(); }));
    connect(ui_->exitButton, &QPushButton::clicked, this, &QWidget::close);
}

RegionEntryWindow::~RegionEntryWindow() = default;

RegionEntryWindow* RegionEntryWindow::open(app::Program& program, RegionTree& tree,
                                           RegionBoxList& regionBox, QWidget* parent) {
    auto* window = new RegionEntryWindow(program, tree, regionBox, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

QListWidget* RegionEntryWindow::levelList(int k) const {
    switch (k) {
    case 1: return ui_->LevelList1;
    case 2: return ui_->LevelList2;
    case 3: return ui_->LevelList3;
    case 4: return ui_->LevelList4;
    case 5: return ui_->LevelList5;
    default: return nullptr;
    }
}

QComboBox* RegionEntryWindow::parentBox(int k) const {
    switch (k) {
    case 1: return ui_->ParentBox1;
    case 2: return ui_->ParentBox2;
    case 3: return ui_->ParentBox3;
    case 4: return ui_->ParentBox4;
    default: return nullptr;
    }
}

void RegionEntryWindow::fillLists() {
    updating_ = true;
    for (const RegionRecord& r : allRegions(program_)) {
        const int level = levelOfName(r.level);
        if (level == 0) continue;
        levelList(level)->addItem(r.name);
        if (level <= 4) parentBox(level)->addItem(r.name);
    }
    for (int k = 1; k <= 4; ++k) parentBox(k)->setCurrentIndex(-1);
    updating_ = false;
}

void RegionEntryWindow::setChangeButtons(bool on) {
    ui_->deleteButton->setEnabled(on && canChange_);
    ui_->modifyButton->setEnabled(on && canChange_);
}

void RegionEntryWindow::clearParentTexts() {
    for (int k = 1; k <= 4; ++k) parentBox(k)->setEditText(QString());
}

void RegionEntryWindow::enableParentBoxFor(int level) {
    for (int k = 1; k <= 4; ++k) parentBox(k)->setEnabled(k == level - 1);
}

void RegionEntryWindow::clearEntry() {
    ui_->NameBox->clear();
    ui_->ShortCodeLabel->clear();
    ui_->LevelBox->setEditText(QString());
    clearParentTexts();
}

void RegionEntryWindow::levelPicked(const QString& levelName) {
    enableParentBoxFor(levelOfName(levelName));
    clearParentTexts();
}

void RegionEntryWindow::listEntrySelected(int k, int row) {
    if (updating_ || row < 0) return;
    QListWidget* list = levelList(k);
    ui_->NameBox->setText(list->item(row)->text());

    updating_ = true;
    for (int other = 1; other <= kLevelCount; ++other) {
        if (other == k) continue;
        levelList(other)->clearSelection();
        levelList(other)->setCurrentRow(-1);
    }
    updating_ = false;
    if (k == 1) {
        ui_->LevelBox->setFocus();
        parentBox(1)->setEditText(QString());
    }

    located_ = locateRegion(program_, ui_->NameBox->text());
    locatedName_ = located_ ? ui_->NameBox->text() : QString();
    if (located_) {
        const store::Table s = regions_.table();
        const QString levelName = s.readText(store::region::Level);
        ui_->LevelBox->setEditText(levelName);
        if (k == 1) {
            for (int p = 2; p <= 4; ++p) parentBox(p)->setEditText(QString());
        } else if (levelName == RegionLevelName(k)) {
            for (int p = 1; p <= 4; ++p)
                parentBox(p)->setEditText(p == k - 1 ? s.readText(store::region::Parent) : QString());
        }
    }
    enableParentBoxFor(k);
    setChangeButtons(true);
}

bool RegionEntryWindow::goToLocated() {
    if (!located_) return false;
    store::Table s = regions_.table();
    s.goTo(located_);
    if (s.position() == located_ && s.readText(store::region::Name) == locatedName_) return true;
    // Another window changed the table meanwhile: find the region again by name.
    located_ = locateRegion(program_, locatedName_);
    return located_ != 0;
}

void RegionEntryWindow::save() {
    const QString name = ui_->NameBox->text();
    const QString levelName = ui_->LevelBox->currentText();
    if (name.isEmpty() || levelName.isEmpty()) {
        ui_->NameBox->setFocus();
        return;
    }
    if (locateRegion(program_, name)) {
        platform::messageBox(QStringLiteral("记录已经存在？"), platform::box::Stop, QString(), this);
        return;
    }
    const int level = levelOfName(levelName);
    const QString code = ui_->ShortCodeLabel->text();
    store::Table s = regions_.table();
    if (level == 1) {
        s.append({name, code, levelName, QString()});
        tree_.addRoot(name);
    } else if (level >= 2) {
        QComboBox* parent = parentBox(level - 1);
        if (parent->currentText().isEmpty()) {
            platform::messageBox(QStringLiteral("你必须选择所属区域。"), platform::box::Question,
                                 QStringLiteral("信息提示"), this);
            parent->setFocus();
            return;
        }
        s.append({name, code, levelName, parent->currentText()});
    }
    if (level != 0) {
        regionBox_.addRegionName(name);
        updating_ = true;
        levelList(level)->addItem(name);
        updating_ = false;
        if (level <= 4) addEntry(parentBox(level), name);
        QStringList parents;
        for (int k = 1; k <= 4; ++k) parents << parentBox(k)->currentText();
        tree_.addRegionUnderParents(name, parents);
    }
    ui_->NameBox->clear();
    ui_->ShortCodeLabel->clear();
    ui_->NameBox->setFocus();
    setChangeButtons(false);
}

void RegionEntryWindow::deleteRegion() {
    if (ui_->NameBox->text().isEmpty()) {
        ui_->NameBox->setFocus();
        return;
    }
    const int answer = platform::messageBox(QStringLiteral("你确信要删除吗？"),
                                            platform::box::InformationOkCancel,
                                            QStringLiteral("询问"), this);
    const int level = levelOfName(ui_->LevelBox->currentText());
    if (answer == 0 && level != 0) {
        const QString name = ui_->NameBox->text();
        // The record goes first: a failing file leaves the window as it was.
        if (goToLocated()) {
            store::Table s = regions_.table();
            s.markDeleted();
            s.purge();
        }
        if (level <= 4) removeEntries(parentBox(level), name);
        QListWidget* list = levelList(level);
        updating_ = true;
        if (QListWidgetItem* selected = list->currentItem(); selected && selected->isSelected())
            delete selected;
        list->clearSelection();
        list->setCurrentRow(-1);
        updating_ = false;
        located_ = 0;
        clearEntry();
        ui_->NameBox->setFocus();
        regionBox_.removeRegionName(name);
    }
    setChangeButtons(false);
}

void RegionEntryWindow::modify() {
    const int level = levelOfName(ui_->LevelBox->currentText());
    if (level != 0) {
        const QString parent = level >= 2 ? parentBox(level - 1)->currentText() : QString();
        if (goToLocated()) {
            regions_.table().modify(
                {ui_->NameBox->text(), ui_->ShortCodeLabel->text(), RegionLevelName(level), parent});
            locatedName_ = ui_->NameBox->text();
        }
        QListWidget* list = levelList(level);
        updating_ = true;
        if (QListWidgetItem* selected = list->currentItem(); selected && selected->isSelected())
            delete selected;
        list->addItem(ui_->NameBox->text());
        list->clearSelection();
        list->setCurrentRow(-1);
        updating_ = false;
        ui_->NameBox->setFocus();
    }
    clearEntry();
    setChangeButtons(false);
}

}  // namespace regions
