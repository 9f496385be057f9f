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

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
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
    // What picking an item hands over to the rest of the main window.
    struct Hooks {
        std::function<void()> showFormPage;       // switch the tab control to page 0
        std::function<void()> stopBannerTimers;   // the icon page's company banner
        // The customer table's current record is the picked customer: show it
        // and enable the form's buttons that go with it.
        std::function<void()> showPickedCustomer;
    };

    RegionTree(app::Program& program, QTreeWidget* view, QObject* parent = nullptr);

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    QTreeWidget* view() const { return view_; }

    // Adds every first-level region as a root (main window creation).
    void buildFirstLevel();
    // Loads the children of item when it has none yet (runs when it is opened).
    void ExpandRegionItem(QTreeWidgetItem* item);
    // The operator picked item (runs when the current item changes).
    void currentItemChanged(QTreeWidgetItem* item);

    // --- Operations by index --------------------------------------------
    int count() const;
    int level(int index) const;        // 0 for an index out of range
    QString text(int index) const;
    int current() const;               // -1 when there is none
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
    // Adds name as a region under every item of level m (1 to 4) whose text
    // equals parentTexts[m - 1] (an empty text names no parent). Returns how
    // many items received it.
    int addRegionUnderParents(const QString& name, const QStringList& parentTexts);
    // Removes the current item, if any; true when one was removed.
    bool deleteCurrentItem();

    QTreeWidgetItem* itemAt(int index) const;
    int indexOf(const QTreeWidgetItem* item) const;
    static int levelOf(const QTreeWidgetItem* item);

private:
    static QTreeWidgetItem* makeItem(const QString& text, bool region);
    void removeItem(QTreeWidgetItem* item);

    app::Program& program_;
    QTreeWidget* view_;
    Hooks hooks_;
    bool quiet_ = false;  // set while the program itself changes the items
};

}  // namespace regions
