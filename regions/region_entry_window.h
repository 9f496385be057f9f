#pragma once
// The region entry window ("区域录入"): the regions of the five levels side by
// side; a name, its level and (levels 2 to 5) its parent make a new region,
// and a region picked in a list can be modified or deleted. A new region is
// added at once to the region tree and to the customer form's region box.
// Only an advanced operator (level 1 when the window is made) may change
// regions; an ordinary one can only look.

#include "program/program.h"

#include <QString>
#include <QWidget>

#include <memory>

class QComboBox;
class QListWidget;

namespace Ui {
class RegionEntryWindow;
}

namespace regions {

class RegionBoxList;
class RegionTree;

class RegionEntryWindow : public QWidget {
    Q_OBJECT
public:
    RegionEntryWindow(app::Program& program, RegionTree& tree, RegionBoxList& regionBox,
                      QWidget* parent = nullptr);
    ~RegionEntryWindow() override;

    // Makes a window that deletes itself when closed and shows it (modeless).
    static RegionEntryWindow* open(app::Program& program, RegionTree& tree,
                                   RegionBoxList& regionBox, QWidget* parent = nullptr);

    void save();
    void deleteRegion();
    void modify();
    // A level picked in LevelBox.
    void levelPicked(const QString& levelName);
    // An entry selected in LevelList k (1 to 5).
    void listEntrySelected(int k, int row);

    QListWidget* levelList(int k) const;  // 1 to 5
    QComboBox* parentBox(int k) const;    // 1 to 4

private:
    void fillLists();
    void clearEntry();
    void clearParentTexts();
    void enableParentBoxFor(int level);   // ParentBox level-1, the others off
    void setChangeButtons(bool on);       // 删除 and 修改
    // Puts the region table's cursor on the record the last list selection
    // located; false when it is gone.
    bool goToLocated();

    app::Program& program_;
    RegionTree& tree_;
    RegionBoxList& regionBox_;
    app::TableUse regions_;  // the region table, held while the window lives
    std::unique_ptr<Ui::RegionEntryWindow> ui_;
    bool canChange_ = false;
    bool updating_ = false;   // lists changed by the window itself
    int located_ = 0;         // record number of the located region, 0 when none
    QString locatedName_;
};

}  // namespace regions
