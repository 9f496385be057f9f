#include "utilities/music_files.h"

namespace utilities {

QString backgroundMusicFile(int k) {
    static const std::array<const char*, kBackgroundMusicCount> files = {
        "51.mid", "501.mid", "75.mid", "124.mid", "716.mid", "709.mid", "524.mid", "513.mid", "359.mid"};
    if (k < 1 || k > kBackgroundMusicCount) return {};
    return QLatin1String(files[size_t(k - 1)]);
}

}  // namespace utilities
