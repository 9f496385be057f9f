#pragma once
// The list of the customer form's region box ("所属地区"), as the region entry
// window keeps it up to date.

#include <QString>

namespace regions {

class RegionBoxList {
public:
    virtual ~RegionBoxList() = default;
    // Adds name at the end of the list.
    virtual void addRegionName(const QString& name) = 0;
    // Removes every entry whose text is name.
    virtual void removeRegionName(const QString& name) = 0;
};

}  // namespace regions
