#include "customers/customer_steps.h"

namespace customers {

Step stepBack(int from, int count) {
    if (count <= 0) return {true, 0};
    if (from <= 0 || from > count) return {false, count};
    if (from == 1) return {true, 1};
    return {false, from - 1};
}

Step stepForward(int from, int count) {
    if (count <= 0 || from <= 0 || from > count) return {true, 0};
    if (from == count) return {true, count};
    return {false, from + 1};
}

}  // namespace customers
