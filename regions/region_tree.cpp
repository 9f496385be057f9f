#include "regions/region_tree.h"

#include "app/program.h"
#include "regions/region_levels.h"
#include "regions/region_model.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace regions {

namespace {

// Sets a flag for the lifetime of the guard.
class Quiet {
public:
    explicit Quiet(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~Quiet() { flag_ = old_; }

private:
    bool& flag_;
    bool old_;
};

}  // namespace

RegionTree::RegionTree(app::Program& program, QTreeWidget* view, QObject* parent)
    : QObject(parent), program_(program), view_(view) {
    view_->setHeaderHidden(true);
    view_->setColumnCount(1);
    // Every row is one line of text: the view need not measure each of the
    // thousands of customers a region can hold.
    view_->setUniformRowHeights(true);
    connect(view_, &QTreeWidget::itemExpanded, this, &RegionTree::ExpandRegionItem);
    connect(view_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { currentItemChanged(item); });
}

QTreeWidgetItem* RegionTree::makeItem(const QString& text, bool region) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setChildIndicatorPolicy(region ? QTreeWidgetItem::ShowIndicator
                                         : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return item;
}

void RegionTree::buildFirstLevel() {
    QList<QTreeWidgetItem*> roots;
    for (const QString& name : firstLevelRegions(program_)) roots << makeItem(name, true);
    Quiet quiet(quiet_);
    view_->addTopLevelItems(roots);
}

void RegionTree::ExpandRegionItem(QTreeWidgetItem* item) {
    if (!item) return;
    // Opened once: from now on the item shows the indicator only for children.
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (item->childCount() > 0) return;  // loaded before, or given by a save
    const ItemChildren children = childrenOf(program_, item->text(0), levelOf(item));
    if (children.names.isEmpty()) return;
    QList<QTreeWidgetItem*> items;
    items.reserve(children.names.size());
    for (const QString& name : children.names) items << makeItem(name, children.regions);
    Quiet quiet(quiet_);
    item->addChildren(items);
}

void RegionTree::currentItemChanged(QTreeWidgetItem* item) {
    if (quiet_ || !item) return;
    if (hooks_.showFormPage) hooks_.showFormPage();
    if (hooks_.stopBannerTimers) hooks_.stopBannerTimers();
    const bool found = locateCustomer(program_, item->text(0));
    if (found && program_.operatorLevel == 1 && hooks_.showPickedCustomer)
        hooks_.showPickedCustomer();
}

// --- Operations by index ------------------------------------------------------

QTreeWidgetItem* RegionTree::itemAt(int index) const {
    if (index < 0) return nullptr;
    for (QTreeWidgetItemIterator it(view_); *it; ++it)
        if (index-- == 0) return *it;
    return nullptr;
}

int RegionTree::indexOf(const QTreeWidgetItem* item) const {
    if (!item) return -1;
    int index = 0;
    for (QTreeWidgetItemIterator it(view_); *it; ++it, ++index)
        if (*it == item) return index;
    return -1;
}

int RegionTree::levelOf(const QTreeWidgetItem* item) {
    int level = 0;
    for (; item; item = item->parent()) ++level;
    return level;
}

int RegionTree::count() const {
    int n = 0;
    for (QTreeWidgetItemIterator it(view_); *it; ++it) ++n;
    return n;
}

int RegionTree::level(int index) const { return levelOf(itemAt(index)); }

QString RegionTree::text(int index) const {
    const QTreeWidgetItem* item = itemAt(index);
    return item ? item->text(0) : QString();
}

int RegionTree::current() const { return indexOf(view_->currentItem()); }

bool RegionTree::hasChildren(int index) const {
    const QTreeWidgetItem* item = itemAt(index);
    return item && item->childCount() > 0;
}

int RegionTree::addRoot(const QString& text) {
    QTreeWidgetItem* item = makeItem(text, true);
    Quiet quiet(quiet_);
    view_->addTopLevelItem(item);
    return indexOf(item);
}

int RegionTree::addChild(int index, const QString& text, bool region) {
    QTreeWidgetItem* parent = itemAt(index);
    if (!parent) return -1;
    QTreeWidgetItem* item = makeItem(text, region);
    Quiet quiet(quiet_);
    parent->addChild(item);
    return indexOf(item);
}

void RegionTree::removeItem(QTreeWidgetItem* item) {
    Quiet quiet(quiet_);
    delete item;  // takes it (and its children) out of the view
}

void RegionTree::deleteItem(int index) {
    if (QTreeWidgetItem* item = itemAt(index)) removeItem(item);
}

void RegionTree::deleteAll() {
    Quiet quiet(quiet_);
    view_->clear();
}

bool RegionTree::deleteCurrentItem() {
    QTreeWidgetItem* item = view_->currentItem();
    if (!item) return false;
    removeItem(item);
    return true;
}

// --- Customer and region saves ------------------------------------------------------

int RegionTree::attachCustomer(const QString& name, const QString& region) {
    // Collect first, so the new items are not walked themselves.
    std::vector<QTreeWidgetItem*> targets;
    for (QTreeWidgetItemIterator it(view_); *it; ++it) {
        const int lv = levelOf(*it);
        if (lv >= 1 && lv <= kLevelCount && (*it)->text(0) == region) targets.push_back(*it);
    }
    Quiet quiet(quiet_);
    for (QTreeWidgetItem* target : targets) target->addChild(makeItem(name, false));
    return int(targets.size());
}

int RegionTree::addRegionUnderParents(const QString& name, const QStringList& parentTexts) {
    std::vector<QTreeWidgetItem*> targets;
    for (QTreeWidgetItemIterator it(view_); *it; ++it) {
        const int lv = levelOf(*it);
        if (lv < 1 || lv > kLevelCount - 1 || lv > parentTexts.size()) continue;
        const QString& parent = parentTexts[lv - 1];
        if (!parent.isEmpty() && (*it)->text(0) == parent) targets.push_back(*it);
    }
    Quiet quiet(quiet_);
    for (QTreeWidgetItem* target : targets) target->addChild(makeItem(name, true));
    return int(targets.size());
}

}  // namespace regions
