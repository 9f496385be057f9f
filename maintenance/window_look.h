#pragma once
// What the backup and restore windows share: the path label's face, and the
// progress bar that moves while the handler works.

class QLabel;
class QProgressBar;

namespace maintenance {

// Bold Song, 14 pixels.
void setPathLabelFont(QLabel* label);
// Sets the bar and lets it be painted (no input is taken meanwhile).
void showProgress(QProgressBar* bar, int percent);

}  // namespace maintenance
