#pragma once
// The about window's scrolling message: each tick moves the label up one
// pixel; once it has gone past the top it starts again below the panel.

namespace utilities {

inline constexpr int kScrollStartTop = 95;     // where the label is designed
inline constexpr int kScrollLastTop = -150;    // the last top before it runs out ...
inline constexpr int kScrollRestartTop = 290;  // ... and where it starts again
inline constexpr int kScrollTickMs = 10;       // period when the window opens
inline constexpr int kScrollMovedTickMs = 50;  // period after the pointer moved over the window

// The label's top after one tick: 95, 94, ... -150, -151, then 290, 289 ...
constexpr int nextScrollTop(int top) { return top < kScrollLastTop ? kScrollRestartTop : top - 1; }

}  // namespace utilities
