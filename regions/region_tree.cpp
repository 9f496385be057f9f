#include "regions/region_tree.h"

#include "customers/customer_model.h"
#include "platform/ui/look.h"
#include "program/guarded.h"
#include "program/program.h"
#include "regions/region_levels.h"
#include "regions/region_model.h"

#include <QHash>
#include <QHeaderView>
#include <QSet>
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

constexpr int kLoadedRole = Qt::UserRole + 1;
constexpr int kCustomerRole = Qt::UserRole + 2;

bool isCustomerItem(const QTreeWidgetItem* item) { return item->data(0, kCustomerRole).toBool(); }

}  // namespace

RegionTree::RegionTree(app::Program& program, QTreeWidget* view, QObject* parent)
    : QObject(parent), program_(program), view_(view) {
    view_->setHeaderHidden(true);
    view_->setColumnCount(1);
    // Every row is one line of text: the view need not measure each of the
    // thousands of customers a region can hold.
    view_->setUniformRowHeights(true);
    platform::giveRowsAir(*view_);
    // A long name stays readable: the column is as wide as its widest item,
    // with a horizontal scroll bar when that is wider than the view.
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(view_, &QTreeWidget::itemExpanded, this,
            app::guarded(program_, view_, [this](QTreeWidgetItem* item) { ExpandRegionItem(item); }));
    connect(view_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { currentItemChanged(item); });
    connect(view_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { itemClicked(item); });

    customers::CustomerModel& model = customers::CustomerModel::of(program_);
    connect(&model, &customers::CustomerModel::customerAdded, this,
            app::guarded(program_, view_, [this, &model](store::RecordKey key) {
                if (const auto added = model.read(key)) attachCustomer(added->name(), added->region());
            }));
    connect(&model, &customers::CustomerModel::customersAdded, this,
            app::guarded(program_, view_, [this, &model](const std::vector<store::RecordKey>& keys) {
                attachCustomers(model.namesAndRegions(keys));
            }));
    connect(&model, &customers::CustomerModel::customerChanged, this,
            app::guarded(program_, view_,
                         [this, &model](store::RecordKey key, const QString& name, const QString& region) {
                             const auto now = model.read(key);
                             if (!now || (now->name() == name && now->region() == region)) return;
                             detachCustomer(name, region);
                             attachCustomer(now->name(), now->region());
                         }));
    connect(&model, &customers::CustomerModel::customerRemoved, this,
            [this](store::RecordKey, const QString& name, const QString& region) {
                detachCustomer(name, region);
            });

    // Other desks changed customers or regions wholesale: the tree is built
    // again, as far open as it was.
    connect(&model, &customers::CustomerModel::customersReloaded, this,
            app::guarded(program_, view_, [this] { rebuild(); }));
    connect(&RegionModel::of(program_), &RegionModel::regionsReloaded, this,
            app::guarded(program_, view_, [this] { rebuild(); }));

    // A new region: a root for the first level, else under the items that
    // show its parent at the level above.
    connect(&RegionModel::of(program_), &RegionModel::regionAdded, this,
            [this](store::RecordKey, const RegionRecord& region) {
                const int level = levelOfName(region.level);
                if (level == 1) {
                    addRoot(region.name);
                } else if (level >= 2) {
                    QStringList parents(kLevelCount - 1);
                    parents[level - 2] = region.parent;
                    addRegionUnderParents(region.name, parents);
                }
            });
}

QTreeWidgetItem* RegionTree::makeItem(const QString& text, bool region) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    if (!region) item->setData(0, kCustomerRole, true);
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

bool RegionTree::isLoaded(const QTreeWidgetItem* item) { return item && item->data(0, kLoadedRole).toBool(); }

void RegionTree::ExpandRegionItem(QTreeWidgetItem* item) {
    if (!item || isLoaded(item)) return;
    load(item);
}

void RegionTree::load(QTreeWidgetItem* item) {
    // Read first: a table that fails leaves the item as it was, to be tried
    // again the next time it is opened.
    const ItemChildren children = childrenOf(program_, item->text(0), levelOf(item));
    Quiet quiet(quiet_);
    item->setData(0, kLoadedRole, true);
    // Loaded: from now on the item shows the indicator only for children.
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (children.names.isEmpty()) return;
    QList<QTreeWidgetItem*> items;
    items.reserve(children.names.size());
    for (const QString& name : children.names) items << makeItem(name, children.regions);
    item->addChildren(items);
}

void RegionTree::currentItemChanged(QTreeWidgetItem* item) {
    if (quiet_ || !item) return;
    changedTo_ = item;
    pick(item);
}

void RegionTree::itemClicked(QTreeWidgetItem* item) {
    // The press of this click made the item current and picked it already;
    // a click on the item that was current before picks it now.
    const bool pickedByPress = changedTo_ == item;
    changedTo_ = nullptr;
    if (!pickedByPress && item) pick(item);
}

void RegionTree::pick(QTreeWidgetItem* item) {
    if (!item) return;
    emit itemPicked();
    app::runGuarded(program_, view_, [&] {
        const store::RecordKey found = locateCustomer(program_, item->text(0));
        if (found > 0 && program_.isAdvancedOperator()) emit customerPicked(found);
    });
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
    // Qt makes a neighbour current; no item is, so one click on any item
    // (that neighbour too) changes the current item and picks it.
    view_->setCurrentItem(nullptr);
    changedTo_ = nullptr;
}

void RegionTree::deleteItem(int index) {
    if (QTreeWidgetItem* item = itemAt(index)) removeItem(item);
}

namespace {

QStringList pathOf(const QTreeWidgetItem* item) {
    QStringList path;
    for (; item; item = item->parent()) path.prepend(item->text(0));
    return path;
}

}  // namespace

QTreeWidgetItem* RegionTree::itemOnPath(const QStringList& path) {
    QTreeWidgetItem* item = nullptr;
    for (const QString& text : path) {
        QTreeWidgetItem* next = nullptr;
        const int n = item ? item->childCount() : view_->topLevelItemCount();
        for (int i = 0; i < n && !next; ++i) {
            QTreeWidgetItem* candidate = item ? item->child(i) : view_->topLevelItem(i);
            if (candidate->text(0) == text) next = candidate;
        }
        if (!next) return nullptr;
        if (!isCustomerItem(next) && !isLoaded(next)) load(next);
        item = next;
    }
    return item;
}

void RegionTree::rebuild() {
    std::vector<QStringList> open;
    for (QTreeWidgetItemIterator it(view_); *it; ++it)
        if ((*it)->isExpanded()) open.push_back(pathOf(*it));
    const QStringList current = pathOf(view_->currentItem());
    // Read first: a table that fails leaves the tree as it was.
    const QStringList roots = firstLevelRegions(program_);
    Quiet quiet(quiet_);
    view_->clear();
    changedTo_ = nullptr;
    QList<QTreeWidgetItem*> items;
    for (const QString& name : roots) items << makeItem(name, true);
    view_->addTopLevelItems(items);
    for (const QStringList& path : open)
        if (QTreeWidgetItem* item = itemOnPath(path)) item->setExpanded(true);
    if (!current.isEmpty())
        if (QTreeWidgetItem* item = itemOnPath(current)) view_->setCurrentItem(item);
}

void RegionTree::deleteAll() {
    Quiet quiet(quiet_);
    view_->clear();
    changedTo_ = nullptr;
}

int RegionTree::detachCustomer(const QString& name, const QString& region) {
    std::vector<QTreeWidgetItem*> gone;
    for (QTreeWidgetItemIterator it(view_); *it; ++it) {
        const int lv = levelOf(*it);
        if (lv < 1 || lv > kLevelCount || isCustomerItem(*it) || (*it)->text(0) != region) continue;
        for (int i = 0; i < (*it)->childCount(); ++i) {
            QTreeWidgetItem* child = (*it)->child(i);
            if (isCustomerItem(child) && child->text(0) == name) {
                gone.push_back(child);
                break;
            }
        }
    }
    for (QTreeWidgetItem* item : gone) removeItem(item);
    return int(gone.size());
}

// --- Customer and region saves ------------------------------------------------------

int RegionTree::attachCustomer(const QString& name, const QString& region) {
    // Collect first, so the new items are not walked themselves.
    std::vector<QTreeWidgetItem*> targets;
    for (QTreeWidgetItemIterator it(view_); *it; ++it) {
        const int lv = levelOf(*it);
        if (lv >= 1 && lv <= kLevelCount && !isCustomerItem(*it) && (*it)->text(0) == region)
            targets.push_back(*it);
    }
    addUnder(targets, name, false);
    return int(targets.size());
}

void RegionTree::attachCustomers(const std::vector<std::pair<QString, QString>>& customers) {
    QSet<QString> regions;
    for (const auto& c : customers) regions.insert(c.second);
    QHash<QString, std::vector<QTreeWidgetItem*>> targets;
    for (QTreeWidgetItemIterator it(view_); *it; ++it) {
        const int lv = levelOf(*it);
        if (lv >= 1 && lv <= kLevelCount && !isCustomerItem(*it) && regions.contains((*it)->text(0)))
            targets[(*it)->text(0)].push_back(*it);
    }
    // An item not loaded yet loads once, and then holds every new record.
    QSet<QTreeWidgetItem*> loadedNow;
    for (const auto& [name, region] : customers) {
        for (QTreeWidgetItem* target : targets.value(region)) {
            if (loadedNow.contains(target)) continue;
            if (!isLoaded(target)) {
                loadedNow.insert(target);
                load(target);
                continue;
            }
            Quiet quiet(quiet_);
            target->addChild(makeItem(name, false));
        }
    }
}

void RegionTree::addUnder(const std::vector<QTreeWidgetItem*>& targets, const QString& text, bool region) {
    for (QTreeWidgetItem* target : targets) {
        if (!isLoaded(target)) {
            load(target);  // the new record is in the tables already
            continue;
        }
        Quiet quiet(quiet_);
        target->addChild(makeItem(text, region));
    }
}

int RegionTree::addRegionUnderParents(const QString& name, const QStringList& parentTexts) {
    std::vector<QTreeWidgetItem*> targets;
    for (QTreeWidgetItemIterator it(view_); *it; ++it) {
        const int lv = levelOf(*it);
        if (lv < 1 || lv > kLevelCount - 1 || lv > parentTexts.size() || isCustomerItem(*it)) continue;
        const QString& parent = parentTexts[lv - 1];
        if (!parent.isEmpty() && (*it)->text(0) == parent) targets.push_back(*it);
    }
    addUnder(targets, name, true);
    return int(targets.size());
}

}  // namespace regions
