/*
 * Builds the person page's widgets and wires them: list selection and the 保存, 修改 and 删除 buttons
 * run the handlers through app::guarded, and PersonModel's signals keep the name list box and the
 * ten-column list in step with changes made elsewhere. Each list box entry carries its record key
 * under kRecordRole, and the handlers pass that key with the shown name to PersonModel, which acts
 * only while the record still carries that name. The page's own save, modify and delete set
 * changing_ through Changing, so the model's signals for them are ignored and the page updates its
 * lists itself. 打印 follows whether printPersonRequested has receivers, tracked in connectNotify
 * and disconnectNotify.
 */
#include "customers/person_page.h"

#include "customers/bouncing_label.h"
#include "platform/ui/look.h"
#include "platform/ui/message_box.h"
#include "program/guarded.h"
#include "program/program.h"
#include "store/tables.h"
#include "ui_person_page.h"

#include <QHeaderView>
#include <QMetaMethod>
#include <QTabWidget>

#include <iterator>
#include <optional>

namespace customers {

namespace {

const QString kTitle = QStringLiteral("提示");
// Item data role under which each list box entry, and column 0 of each ten-column row, keep the
// record key.
constexpr int kRecordRole = Qt::UserRole;
// Pixel widths of the ten-column list's columns in column order; the constructor sets exactly as
// many columns as there are entries.
constexpr int kColumnWidths[] = {60, 120, 80, 80, 80, 120, 80, 80, 120, 120};

// The person table, open while a handler works with it: closed again at the
// end unless somebody else holds it.
class PersonTableUse {
public:
    // The table is held for the object's lifetime, so handlers put it in an inner block when the
    // widgets should be filled only after the table is let go.
    explicit PersonTableUse(app::Program& program) : use_(program, store::kPersonFile) {}
    store::Table table() const { return use_.table(); }

private:
    app::TableUse use_;
};

// Set while the page changes a person itself.
struct Changing {
    // Scoped: the flag is set for the block and cleared on leaving it, also when a store call
    // throws, so the model handlers below never stay muted.
    explicit Changing(bool& flag) : flag_(flag) { flag_ = true; }
    ~Changing() { flag_ = false; }
    bool& flag_;
};

}  // namespace

PersonPage::PersonPage(app::Program& program, QWidget* parent)
    : QWidget(parent), program_(program), ui_(std::make_unique<Ui::PersonPage>()) {
    ui_->setupUi(this);

    QLabel* label = ui_->标签18;
    QFont font = label->font();
    // The listed Song families come first and the program's own families follow as fallbacks.
    font.setFamilies(
        QStringList{QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN")} +
        platform::programFontFamilies());
    font.setPixelSize(16);
    label->setFont(font);
    // Without auto-fill the label paints no background, and the palette's Window colour would not
    // show.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xC0, 0x60, 0x00));  // 0x0060C0
    palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x00));      // 0x00FFFF
    label->setPalette(palette);
    // enter() starts the label with kEnterPeriod and leave() stops it.
    label_ = new BouncingLabel(label, kPersonLabelBounds, kTurnPeriod, QStringLiteral("时钟5"),
                               QStringLiteral("时钟6"), this);

    QTreeWidget* list = ui_->超级列表框2;
    for (int c = 0; c < int(std::size(kColumnWidths)); ++c) list->setColumnWidth(c, kColumnWidths[c]);
    // The last column keeps its set width instead of stretching to the view's edge.
    list->header()->setStretchLastSection(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows with a little air between the lines, in both lists.
    platform::giveRowsAir(*list);
    platform::giveRowsAir(*ui_->列表框1);
    // emptyBoxes never resets the date box, and showInPanel sets it only for a valid birthday, so
    // it keeps the last date it was given.
    ui_->日期框1->setDate(QDate::currentDate());

    // Only the handlers that touch the person table are wrapped; clearPanel, printing and the menu
    // are connected directly.
    const auto guard = [this](auto action) { return app::guarded(program_, this, action); };
    connect(ui_->列表框1, &QListWidget::itemSelectionChanged, this, guard([this] { pickEntry(); }));
    connect(ui_->超级按钮11, &QPushButton::clicked, this, guard([this] { save(); }));
    connect(ui_->超级按钮12, &QPushButton::clicked, this, guard([this] { modify(); }));
    connect(ui_->超级按钮13, &QPushButton::clicked, this, guard([this] { deletePerson(); }));
    connect(ui_->超级按钮16, &QPushButton::clicked, this, &PersonPage::clearPanel);
    connect(ui_->超级按钮14, &QPushButton::clicked, this,
            [this] { emit printPersonRequested(panelValues()); });
    // 返回 and the label's canvas have nothing to do.
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& pos) {
        // For a scroll area the position arrives in viewport coordinates, so it is mapped from the
        // viewport, not from the tree widget.
        emit personMenuRequested(list->viewport()->mapToGlobal(pos));
    });

    // 修改 and 删除 stay off until an entry is picked, since they act on the selected entry.
    ui_->超级按钮12->setEnabled(false);
    ui_->超级按钮13->setEnabled(false);
    updatePrintButton();

    // Persons changed elsewhere (another window, another page): the name
    // entries follow by key and the list is read again. The page's own
    // changes it shows itself.
    const PersonModel& model = PersonModel::of(program_);
    connect(&model, &PersonModel::personAdded, this, guard([this](store::RecordKey key, const QString& name) {
        // The page's own save already added the entry, so its echo would add a second one.
        if (changing_) return;
        auto* entry = new QListWidgetItem(name);
        entry->setData(kRecordRole, key);
        // Blocking the box keeps itemSelectionChanged, and with it pickEntry, from running while
        // the entry is added.
        const QSignalBlocker quiet(ui_->列表框1);
        ui_->列表框1->addItem(entry);
        fillPersonList();
    }));
    connect(&model, &PersonModel::personChanged, this,
            guard([this](store::RecordKey key, const QString& name) {
                if (changing_) return;
                if (QListWidgetItem* entry = entryOf(key)) {
                    const QSignalBlocker quiet(ui_->列表框1);
                    entry->setText(name);
                }
                fillPersonList();
            }));
    // Other desks changed them wholesale: both lists are read again, the
    // boxes keep what is typed in them.
    connect(&model, &PersonModel::personsReloaded, this, guard([this] {
        // readLists clears the box with its signals blocked, dropping the selection without
        // pickEntry, so the buttons must be turned off here.
        ui_->超级按钮12->setEnabled(false);
        ui_->超级按钮13->setEnabled(false);
        readLists();
    }));
    connect(&model, &PersonModel::personRemoved, this, guard([this](store::RecordKey key) {
        if (changing_) return;
        if (QListWidgetItem* entry = entryOf(key)) {
            // Key 0 makes entryOf skip the entry from now on.
            entry->setData(kRecordRole, 0);  // as after a 删除 here
            if (entry->isSelected()) {
                ui_->超级按钮12->setEnabled(false);
                ui_->超级按钮13->setEnabled(false);
            }
        }
        fillPersonList();
    }));
}

PersonPage::~PersonPage() = default;

QListWidget* PersonPage::nameList() const { return ui_->列表框1; }
QTreeWidget* PersonPage::personList() const { return ui_->超级列表框2; }
QLineEdit* PersonPage::nameBox() const { return ui_->编辑框11; }

void PersonPage::placeIn(QTabWidget* tabs) {
    tabs_ = tabs;
    // The parent's resize, move and show events can change its offset to the tab control, so each
    // of them re-runs place().
    if (parentWidget()) parentWidget()->installEventFilter(this);
    place();
}

void PersonPage::place() {
    if (!tabs_ || !parentWidget()) return;
    // Moves the page by minus the parent's offset within tabs, so the page's origin falls on the
    // tab control's: a parent at (4, 24) in tabs puts the page at (-4, -24).
    move(-parentWidget()->mapTo(tabs_, QPoint(0, 0)));
}

bool PersonPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show))
        place();
    // The base result is returned, so the parent still receives every event.
    return QWidget::eventFilter(watched, event);
}

// --- Printing hand-over ----------------------------------------------------------------

void PersonPage::connectNotify(const QMetaMethod& signal) {
    // A new receiver turns 打印 on at once; ui_ is tested because updatePrintButton has the same
    // test.
    if (signal == QMetaMethod::fromSignal(&PersonPage::printPersonRequested) && ui_)
        ui_->超级按钮14->setEnabled(true);
    QWidget::connectNotify(signal);
}

void PersonPage::disconnectNotify(const QMetaMethod& signal) {
    // Called while Qt still holds its connection lock, so whether a receiver
    // is left is asked afterwards. An invalid method: everything went.
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&PersonPage::printPersonRequested))
        QMetaObject::invokeMethod(
            this, [this] { updatePrintButton(); }, Qt::QueuedConnection);
    QWidget::disconnectNotify(signal);
}

void PersonPage::updatePrintButton() {
    // Counts the receivers itself; at construction this turns 打印 off when nothing is connected
    // yet.
    if (ui_)
        ui_->超级按钮14->setEnabled(
            isSignalConnected(QMetaMethod::fromSignal(&PersonPage::printPersonRequested)));
}

bool PersonPage::personListPrintable() const {
    return isSignalConnected(QMetaMethod::fromSignal(&PersonPage::printPersonListRequested));
}

// --- The panel ------------------------------------------------------------------------

PersonValues PersonPage::panelValues() const {
    PersonValues p;
    p.name = ui_->编辑框11->text();
    p.homeAddress = ui_->编辑框12->text();
    p.mobile = ui_->编辑框17->text();
    p.phs = ui_->编辑框18->text();
    p.homePhone = ui_->编辑框19->text();
    p.employer = ui_->编辑框20->text();
    p.position = ui_->编辑框21->text();
    p.birthday = ui_->日期框1->date();
    p.hobbies = ui_->编辑框22->toPlainText();
    p.remarks = ui_->编辑框23->toPlainText();
    return p;
}

void PersonPage::showInPanel(const PersonValues& p) {
    platform::showValue(*ui_->编辑框11, p.name);
    platform::showValue(*ui_->编辑框12, p.homeAddress);
    platform::showValue(*ui_->编辑框17, p.mobile);
    platform::showValue(*ui_->编辑框18, p.phs);
    platform::showValue(*ui_->编辑框19, p.homePhone);
    platform::showValue(*ui_->编辑框20, p.employer);
    platform::showValue(*ui_->编辑框21, p.position);
    // An invalid birthday means none was stored, and the date box then keeps the date it showed.
    if (p.birthday.isValid()) ui_->日期框1->setDate(p.birthday);
    ui_->编辑框22->setPlainText(p.hobbies);
    ui_->编辑框23->setPlainText(p.remarks);
}

void PersonPage::emptyBoxes() {
    // The date box keeps its date.
    for (QLineEdit* box : {ui_->编辑框11, ui_->编辑框12, ui_->编辑框17, ui_->编辑框18, ui_->编辑框19,
                           ui_->编辑框20, ui_->编辑框21})
        box->clear();
    ui_->编辑框22->clear();
    ui_->编辑框23->clear();
}

void PersonPage::clearPanel() {
    emptyBoxes();
    ui_->编辑框11->setFocus();
}

void PersonPage::tell(const QString& text) {
    platform::messageBox(text, platform::box::Question, kTitle, this);
}

store::RecordKey PersonPage::entryKey(const QListWidgetItem* entry) {
    // An invalid value also gives 0, so an entry without key data counts as standing for no
    // record.
    return entry ? entry->data(kRecordRole).toLongLong() : 0;
}

QListWidgetItem* PersonPage::entryOf(store::RecordKey key) const {
    // Deleted entries carry 0, so key 0 must match nothing rather than the first deleted entry.
    if (key == 0) return nullptr;
    for (int i = 0; i < ui_->列表框1->count(); ++i)
        if (entryKey(ui_->列表框1->item(i)) == key) return ui_->列表框1->item(i);
    return nullptr;
}

// --- The lists ------------------------------------------------------------------------

void PersonPage::showRows(const std::vector<PersonRow>& rows) {
    QTreeWidget* list = ui_->超级列表框2;
    // The list is cleared and refilled in one batch of top-level items.
    list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    for (const PersonRow& row : rows) {
        auto* item = new QTreeWidgetItem(row.texts);
        item->setData(0, kRecordRole, row.key);
        items << item;
    }
    list->addTopLevelItems(items);
}

// The free function opens the table only when it is not open already.
void PersonPage::fillPersonList() { showRows(customers::fillPersonList(program_)); }

void PersonPage::enter() {
    ui_->编辑框11->setFocus();
    label_->start(kEnterPeriod);
    ui_->超级按钮12->setEnabled(false);
    ui_->超级按钮13->setEnabled(false);
    // With a shared database the table is held while the page is shown, so
    // that other desks' changes to the persons reach it.
    if (!shown_ && program_.sharesTables())
        shown_ = std::make_unique<app::TableUse>(program_, store::kPersonFile);
    readLists();
    emptyBoxes();
}

void PersonPage::readLists() {
    std::vector<PersonRow> rows;
    QStringList names;
    std::vector<store::RecordKey> keys;
    {
        // The inner block lets the table go before any widget is filled, so a throw while reading
        // leaves both lists as they were.
        PersonTableUse use(program_);
        rows = customers::fillPersonList(program_);
        names = personNames(use.table());
        keys = personKeys(use.table());
    }
    showRows(rows);
    QListWidget* box = ui_->列表框1;
    const QSignalBlocker quiet(box);
    box->clear();
    for (int i = 0; i < names.size(); ++i) {
        auto* entry = new QListWidgetItem(names[i], box);
        // Keys are read in the same record order as the names; an entry without a key of its own
        // gets 0 and stands for no record.
        entry->setData(kRecordRole, i < qsizetype(keys.size()) ? keys[std::size_t(i)] : 0);
    }
}

void PersonPage::leave() {
    label_->stop();
    shown_.reset();
}

// --- The handlers ---------------------------------------------------------------------

void PersonPage::pickEntry() {
    QListWidgetItem* entry = ui_->列表框1->currentItem();
    // A current item that is no longer selected does nothing.
    if (!entry || !entry->isSelected()) return;
    std::optional<PersonValues> person;
    {
        PersonTableUse use(program_);
        store::Table persons = use.table();
        // readPerson gives nothing when the record is gone or now carries another name; the
        // buttons then still turn on, but the panel keeps its values.
        person = readPerson(persons, entryKey(entry), entry->text());
    }
    ui_->标签18->setText(entry->text());
    ui_->超级按钮12->setEnabled(true);
    ui_->超级按钮13->setEnabled(true);
    if (person) showInPanel(*person);
}

void PersonPage::save() {
    const PersonValues person = panelValues();
    // Nothing is written for an incomplete panel; only the message is shown.
    if (!person.complete()) {
        tell(incompleteSaveText());
        return;
    }
    PersonTableUse use(program_);
    // The table use is made before Changing, so changing_ is cleared before the table is let go.
    const Changing changing(changing_);
    // add throws on a store failure, and then no entry is added and the boxes keep what was typed.
    const store::RecordKey key = PersonModel::of(program_).add(person);
    auto* entry = new QListWidgetItem(person.name);
    entry->setData(kRecordRole, key);
    {
        const QSignalBlocker quiet(ui_->列表框1);
        ui_->列表框1->addItem(entry);
    }
    fillPersonList();
    emptyBoxes();
    ui_->编辑框11->setFocus();
}

void PersonPage::modify() {
    const PersonValues person = panelValues();
    if (!person.complete()) {
        tell(incompleteModifyText());
        return;
    }
    PersonTableUse use(program_);
    const Changing changing(changing_);
    QListWidgetItem* entry = ui_->列表框1->currentItem();
    // modify gives false when the record is gone or renamed; then there is no message and the
    // boxes keep their values, but the list is read again.
    if (entry && entry->isSelected() &&
        PersonModel::of(program_).modify(entryKey(entry), entry->text(), person)) {
        tell(modifiedText());
        const QSignalBlocker quiet(ui_->列表框1);
        entry->setText(person.name);
        emptyBoxes();
    }
    fillPersonList();
    ui_->编辑框11->setFocus();
}

void PersonPage::deletePerson() {
    QListWidgetItem* entry = ui_->列表框1->currentItem();
    if (!entry || !entry->isSelected()) return;
    PersonTableUse use(program_);
    const Changing changing(changing_);
    // The same name check applies here: a record gone or renamed is left alone, and no message is
    // shown.
    if (PersonModel::of(program_).remove(entryKey(entry), entry->text())) {
        // The entry stays until the page is entered again, standing for no
        // record; the other entries keep their records by key.
        entry->setData(kRecordRole, 0);
        tell(deletedText());
        ui_->标签18->setText(QStringLiteral("负责人"));
    }
    fillPersonList();
    ui_->编辑框11->setFocus();
}

}  // namespace customers
