#pragma once
// How a bouncing label moves: 2 pixels a tick towards one side until its left
// edge reaches that side's bound, then it steps back and turns. Pure values:
// the label widget (BouncingLabel) applies them.

namespace customers {

enum class BounceDirection { Left, Right };

struct BounceBounds {
    int left = 0;   // moving left turns once the left edge is at or beyond this
    int right = 0;  // moving right turns once the left edge is at or beyond this
};

struct BounceState {
    int x = 0;  // the label's left edge
    BounceDirection direction = BounceDirection::Left;
    friend bool operator==(const BounceState&, const BounceState&) = default;
};

inline constexpr int kBounceStep = 2;

// One tick: 2 pixels in the direction of travel; at or beyond the bound the
// label goes back the 2 pixels and the direction turns (the other timer
// takes over).
BounceState bounceStep(BounceState state, BounceBounds bounds);

// The banner of the icon page and the label of the person page.
inline constexpr BounceBounds kCompanyBannerBounds{-10, 180};
inline constexpr BounceBounds kPersonLabelBounds{-20, 106};

}  // namespace customers
