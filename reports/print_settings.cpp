#include "reports/print_settings.h"

namespace reports {

PrintSettings::PrintSettings() {
    for (int p : {LeftMargin, TopMargin, RightMargin, BottomMargin}) values_[std::size_t(p)] = 230;
    for (int p : {CellLines, Colours, Copies}) values_[std::size_t(p)] = 1;
}

int PrintSettings::value(int position) const {
    if (position < 1 || position > kPositions || position == kTextPosition) return 0;
    return values_[std::size_t(position)];
}

bool PrintSettings::set(int position, int value) {
    if (position < 1 || position > kPositions || position == kTextPosition) return false;
    values_[std::size_t(position)] = value;
    return true;
}

double PrintSettings::scale() const {
    const int percent = value(ScalePercent);
    return percent <= 0 ? 1.0 : percent / 100.0;
}

PrintSettings::Paper PrintSettings::paper() const {
    switch (value(PaperSize)) {
        case A3:
            return A3;
        case B5:
            return B5;
        case Letter:
            return Letter;
        default:
            return A4;
    }
}

namespace {
PrintSettings family(std::initializer_list<std::pair<int, int>> positions) {
    PrintSettings s;
    for (const auto& [p, v] : positions) s.set(p, v);
    return s;
}
}  // namespace

PrintSettings PrintSettings::listSheet() {
    return family({{1, 2}, {2, 1}, {3, 25}, {5, 25}, {4, 100}, {6, 100}, {7, 5}, {12, 1}, {19, -2}});
}

PrintSettings PrintSettings::labelSheet() {
    return family({{1, 1}, {2, 0}, {3, 100}, {4, 100}, {5, 100}, {6, 100}, {7, 5}, {12, 1}, {19, 0}});
}

PrintSettings PrintSettings::singleRecordSheet() {
    return family({{1, 0}, {2, 0}, {3, 45}, {4, 50}, {5, 50}, {6, 50}, {7, 5}, {12, 0}, {19, -2}});
}

}  // namespace reports
