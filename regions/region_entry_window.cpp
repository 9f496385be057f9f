#include "regions/region_entry_window.h"

#include "platform/core/pinyin.h"
#include "platform/ui/message_box.h"
#include "program/guarded.h"
#include "program/program.h"
#include "regions/region_levels.h"
#include "regions/region_model.h"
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

// Set while the window changes a region itself: it keeps its lists its own way.
struct Changing {
    explicit Changing(bool& flag) : flag_(flag) { flag_ = true; }
    ~Changing() { flag_ = false; }
    bool& flag_;
};

void removeEntries(QComboBox* box, const QString& text) {
    KeepText keep(box);
    for (int i = box->count() - 1; i >= 0; --i)
        if (box->itemText(i) == text) box->removeItem(i);
}

}  // namespace

RegionEntryWindow::RegionEntryWindow(app::Program& program, QWidget* parent)
    : QWidget(parent, Qt::Window),
      program_(program),
      model_(RegionModel::of(program)),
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

    // The lists follow every new region, and what other windows change.
    connect(&model_, &RegionModel::regionAdded, this,
            [this](store::RecordKey, const RegionRecord& region) { listRegion(region); });
    connect(&model_, &RegionModel::regionRemoved, this,
            [this](store::RecordKey key, const RegionRecord& region) {
                if (changing_) return;
                unlistRegion(region);
                if (key == located_) forgetLocated();
            });
    connect(&model_, &RegionModel::regionChanged, this,
            [this](store::RecordKey key, const RegionRecord& before, const RegionRecord& after) {
                if (changing_) return;
                if (levelOfName(before.level) == levelOfName(after.level)) {
                    renameListed(before, after.name);
                } else {
                    unlistRegion(before);
                    listRegion(after);
                }
                if (key == located_) locatedName_ = after.name;
            });
}

RegionEntryWindow::~RegionEntryWindow() = default;

RegionEntryWindow* RegionEntryWindow::open(app::Program& program, QWidget* parent) {
    auto* window = new RegionEntryWindow(program, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

QListWidget* RegionEntryWindow::levelList(int k) const {
    switch (k) {
        case 1:
            return ui_->LevelList1;
        case 2:
            return ui_->LevelList2;
        case 3:
            return ui_->LevelList3;
        case 4:
            return ui_->LevelList4;
        case 5:
            return ui_->LevelList5;
        default:
            return nullptr;
    }
}

QComboBox* RegionEntryWindow::parentBox(int k) const {
    switch (k) {
        case 1:
            return ui_->ParentBox1;
        case 2:
            return ui_->ParentBox2;
        case 3:
            return ui_->ParentBox3;
        case 4:
            return ui_->ParentBox4;
        default:
            return nullptr;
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

    located_ = model_.locate(ui_->NameBox->text());
    const std::optional<RegionRecord> region = located_ ? model_.read(located_) : std::nullopt;
    if (!region) located_ = 0;
    locatedName_ = region ? region->name : QString();
    if (region) {
        ui_->LevelBox->setEditText(region->level);
        if (k == 1) {
            for (int p = 2; p <= 4; ++p) parentBox(p)->setEditText(QString());
        } else if (region->level == RegionLevelName(k)) {
            for (int p = 1; p <= 4; ++p) parentBox(p)->setEditText(p == k - 1 ? region->parent : QString());
        }
    }
    enableParentBoxFor(k);
    setChangeButtons(true);
}

void RegionEntryWindow::listRegion(const RegionRecord& region) {
    const int level = levelOfName(region.level);
    if (level == 0) return;
    updating_ = true;
    levelList(level)->addItem(region.name);
    updating_ = false;
    if (level <= 4) addEntry(parentBox(level), region.name);
}

void RegionEntryWindow::unlistRegion(const RegionRecord& region) {
    const int level = levelOfName(region.level);
    if (level == 0) return;
    if (level <= 4) removeEntries(parentBox(level), region.name);
    QListWidget* list = levelList(level);
    const QList<QListWidgetItem*> found = list->findItems(region.name, Qt::MatchExactly);
    if (found.isEmpty()) return;
    updating_ = true;
    delete found.first();
    updating_ = false;
}

void RegionEntryWindow::renameListed(const RegionRecord& region, const QString& newName) {
    const int level = levelOfName(region.level);
    if (level == 0) return;
    if (level <= 4) {
        QComboBox* box = parentBox(level);
        KeepText keep(box);
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i) == region.name) box->setItemText(i, newName);
    }
    // The entry selected here, when it is the one renamed, keeps its place
    // and its selection.
    QListWidget* list = levelList(level);
    QListWidgetItem* item = list->currentItem();
    if (!item || item->text() != region.name) {
        const QList<QListWidgetItem*> found = list->findItems(region.name, Qt::MatchExactly);
        item = found.isEmpty() ? nullptr : found.first();
    }
    if (item) item->setText(newName);
}

void RegionEntryWindow::forgetLocated() {
    located_ = 0;
    locatedName_.clear();
    setChangeButtons(false);
}

void RegionEntryWindow::save() {
    const QString name = ui_->NameBox->text();
    const QString levelName = ui_->LevelBox->currentText();
    if (name.isEmpty() || levelName.isEmpty()) {
        ui_->NameBox->setFocus();
        return;
    }
    if (model_.locate(name)) {
        platform::messageBox(QStringLiteral("记录已经存在？"), platform::box::Stop, QString(), this);
        return;
    }
    const int level = levelOfName(levelName);
    const QString code = ui_->ShortCodeLabel->text();
    QString parent;
    if (level >= 2) {
        QComboBox* parentBox = this->parentBox(level - 1);
        if (parentBox->currentText().isEmpty()) {
            platform::messageBox(QStringLiteral("你必须选择所属区域。"), platform::box::Question,
                                 QStringLiteral("信息提示"), this);
            parentBox->setFocus();
            return;
        }
        parent = parentBox->currentText();
    }
    // The lists here, the tree and the customer boxes follow the notice.
    if (level != 0) model_.add({name, code, levelName, parent});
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
    const platform::Answer answer = platform::ask(
        QStringLiteral("你确信要删除吗？"), platform::box::InformationOkCancel, QStringLiteral("询问"), this);
    const int level = levelOfName(ui_->LevelBox->currentText());
    if (answer == platform::Answer::Ok && level != 0) {
        const QString name = ui_->NameBox->text();
        // The record goes first: a failing file leaves the window as it was.
        if (located_) {
            const Changing changing(changing_);
            model_.remove(located_, locatedName_);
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
    }
    setChangeButtons(false);
}

void RegionEntryWindow::modify() {
    const int level = levelOfName(ui_->LevelBox->currentText());
    if (level != 0) {
        const QString parent = level >= 2 ? parentBox(level - 1)->currentText() : QString();
        if (located_) {
            const Changing changing(changing_);
            if (model_.modify(located_, locatedName_,
                              {ui_->NameBox->text(), ui_->ShortCodeLabel->text(), RegionLevelName(level),
                               parent}) == RegionModel::Outcome::Done)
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
