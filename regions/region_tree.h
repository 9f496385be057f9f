#pragma once
// The region tree: a controller over the main window's tree view (which it
// does not own). The roots are the first-level regions; a region item opens
// to its sub-regions or, when it has none, to its customers. Region items show
// as openable until they were opened once, so the operator can open one that
// has no children yet.
//
// Items are addressed by index: from 0 in display order, every item counted
// whether its parent is open or not, children right after their parent.
// Levels count from 1 (a root). The tree keeps no link to the records: an
// item is matched to its record by its text only.
//
// Customers follow the customer model: one added, changed (its name or
// region) or removed anywhere in the program is added to, moved in or removed
// from every open item of its region.
//
// A region item loads its children from the tables the first time it is
// opened. A record saved under an item not loaded yet is not added to it by
// hand: the item is loaded then, record included, so it always lists every
// record of the tables.

#include "store/record_store.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace app {
class Program;
}

namespace regions {

class RegionTree : public QObject {
    Q_OBJECT
public:
    RegionTree(app::Program& program, QTreeWidget* view, QObject* parent = nullptr);

    QTreeWidget* view() const { return view_; }

    // Adds every first-level region as a root (main window creation).
    void buildFirstLevel();
    // Loads the children of item unless it was loaded before (runs when it is
    // opened).
    void ExpandRegionItem(QTreeWidgetItem* item);
    // The operator picked item: one click on any item, or the keyboard moving
    // to it.
    void pick(QTreeWidgetItem* item);
    // True once the item's children were read from the tables.
    static bool isLoaded(const QTreeWidgetItem* item);

    // --- Operations by index --------------------------------------------
    int count() const;
    int level(int index) const;  // 0 for an index out of range
    QString text(int index) const;
    int current() const;  // -1 when there is none
    bool hasChildren(int index) const;
    // Add a region item (openable) or a customer item (a leaf); return the new index.
    int addRoot(const QString& text);
    int addChild(int index, const QString& text, bool region);
    // Removing items never counts as the operator picking one.
    void deleteItem(int index);
    void deleteAll();

    // --- Operations of the customer and region windows -------------------
    // Adds name as a customer under every item of level 1 to 5 whose text
    // equals region exactly. Returns how many items received it.
    int attachCustomer(const QString& name, const QString& region);
    // attachCustomer for many customers (name, region) in one walk of the tree.
    void attachCustomers(const std::vector<std::pair<QString, QString>>& customers);
    // Adds name as a region under every item of level m (1 to 4) whose text
    // equals parentTexts[m - 1] (an empty text names no parent). Returns how
    // many items received it.
    int addRegionUnderParents(const QString& name, const QStringList& parentTexts);
    // Removes one item named name from under every item of level 1 to 5
    // whose text equals region (a deleted customer). Returns how many items
    // went.
    int detachCustomer(const QString& name, const QString& region);

    QTreeWidgetItem* itemAt(int index) const;
    int indexOf(const QTreeWidgetItem* item) const;
    static int levelOf(const QTreeWidgetItem* item);

signals:
    // An item was picked: the main window shows the customer form page.
    void itemPicked();
    // The picked item is a customer (the first of that name); only for an
    // advanced operator.
    void customerPicked(store::RecordKey key);

private:
    static QTreeWidgetItem* makeItem(const QString& text, bool region);
    void load(QTreeWidgetItem* item);
    // Builds the tree again from the tables, opening the items that were
    // open and making current the item that was (without picking it).
    void rebuild();
    // The item at the path of texts from a root, loading the items on the
    // way; null when the tree has no such item.
    QTreeWidgetItem* itemOnPath(const QStringList& path);
    void removeItem(QTreeWidgetItem* item);
    void currentItemChanged(QTreeWidgetItem* item);
    void itemClicked(QTreeWidgetItem* item);
    // Adds text under each target, loading a target not loaded yet instead.
    void addUnder(const std::vector<QTreeWidgetItem*>& targets, const QString& text, bool region);

    app::Program& program_;
    QTreeWidget* view_;
    bool quiet_ = false;                    // set while the program itself changes the items
    QTreeWidgetItem* changedTo_ = nullptr;  // made current by the press of this click
};

}  // namespace regions
