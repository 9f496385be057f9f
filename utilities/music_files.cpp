#include "utilities/music_files.h"

namespace utilities {

QString backgroundMusicFile(int k) {
    static const std::array<const char*, kBackgroundMusicCount> files = {
        "51.mid", "501.mid", "75.mid", "124.mid", "716.mid", "709.mid", "524.mid", "513.mid", "359.mid"};
    if (k < 1 || k > kBackgroundMusicCount) return {};
    return QLatin1String(files[size_t(k - 1)]);
}

QString backgroundMusicTitle(int k) {
    // The tunes of the files above, in the same order (tools/midi/melodies.txt).
    static const std::array<const char*, kBackgroundMusicCount> titles = {
        "茉莉花", "欢乐颂",   "送别",       "友谊地久天长", "摇篮曲（勃拉姆斯）",
        "小星星", "两只老虎", "铃儿响叮当", "念故乡"};
    if (k < 1 || k > kBackgroundMusicCount) return {};
    return QString::fromUtf8(titles[size_t(k - 1)]);
}

}  // namespace utilities
