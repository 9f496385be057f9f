#include "regions/region_levels.h"

namespace regions {

namespace {
const char16_t* const kNames[kLevelCount] = {u"一级子项", u"二级子项", u"三级子项", u"四级子项", u"五级子项"};
}  // namespace

QString RegionLevelName(int level) {
    if (level < 1 || level > kLevelCount) return QString();
    return QString::fromUtf16(kNames[level - 1]);
}

int levelOfName(const QString& levelName) {
    for (int level = 1; level <= kLevelCount; ++level)
        if (levelName == QStringView(kNames[level - 1])) return level;
    return 0;
}

}  // namespace regions
