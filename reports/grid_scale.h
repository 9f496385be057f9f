#pragma once
// The display scale of a grid, in percent.

namespace reports {

inline constexpr int kDefaultScale = 100;
inline constexpr int kMinScale = 20;
inline constexpr int kMaxScale = 400;

// One step of the browse grid's right click: below 300 it grows by 20,
// otherwise it starts again at 60 (100, 120 ... 300, 60, 80, 100).
inline int nextBrowseScale(int scale) { return scale < 300 ? scale + 20 : 60; }

}  // namespace reports
