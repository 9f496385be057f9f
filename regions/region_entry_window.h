#pragma once
// The region entry window ("区域录入"): the regions of the five levels side by
// side; a name, its level and (levels 2 to 5) its parent make a new region,
// and a region picked in a list can be modified or deleted, by its record key.
// Changes go through the region model, whose notices the region tree and the
// customer form's region box follow; the lists follow other windows' changes.
// Only an advanced operator (level 1 when the window is made) may change
// regions; an ordinary one can only look.

#include "program/program.h"
#include "regions/region_model.h"

#include <QString>
#include <QWidget>

#include <memory>

class QComboBox;
class QListWidget;

namespace Ui {
class RegionEntryWindow;
}

namespace regions {

class RegionEntryWindow : public QWidget {
    Q_OBJECT
public:
    explicit RegionEntryWindow(app::Program& program, QWidget* parent = nullptr);
    ~RegionEntryWindow() override;

    // Makes a window that deletes itself when closed and shows it (modeless).
    static RegionEntryWindow* open(app::Program& program, QWidget* parent = nullptr);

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
    void enableParentBoxFor(int level);  // ParentBox level-1, the others off
    void setChangeButtons(bool on);      // 删除 and 修改
    // A region entered in, or taken out of, the list of its level and the
    // parent box below it.
    void listRegion(const RegionRecord& region);
    void unlistRegion(const RegionRecord& region);
    void renameListed(const RegionRecord& region, const QString& newName);
    void forgetLocated();

    app::Program& program_;
    RegionModel& model_;
    app::TableUse regions_;  // the region table, held while the window lives
    std::unique_ptr<Ui::RegionEntryWindow> ui_;
    bool canChange_ = false;
    bool updating_ = false;         // lists changed by the window itself
    bool changing_ = false;         // the window's own modify or delete is under way
    store::RecordKey located_ = 0;  // the region the last list selection located, 0 when none
    QString locatedName_;           // ... and the name it had then
};

}  // namespace regions
