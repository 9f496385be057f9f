#pragma once
// The five region levels and how they are named in the region table.

#include <QString>

namespace regions {

inline constexpr int kLevelCount = 5;

// "一级子项" .. "五级子项" for levels 1 to 5; empty for any other number.
QString RegionLevelName(int level);

// The level (1 to 5) a stored level name stands for, compared exactly; 0 when
// the text is none of the five names.
int levelOfName(const QString& levelName);

}  // namespace regions
