#include "customers/bouncing_motion.h"

namespace customers {

BounceState bounceStep(BounceState state, BounceBounds bounds) {
    if (state.direction == BounceDirection::Left) {
        state.x -= kBounceStep;
        if (state.x <= bounds.left) {
            state.x += kBounceStep;
            state.direction = BounceDirection::Right;
        }
    } else {
        state.x += kBounceStep;
        if (state.x >= bounds.right) {
            state.x -= kBounceStep;
            state.direction = BounceDirection::Left;
        }
    }
    return state;
}

}  // namespace customers
