#include "customers/customer_steps.h"

#include "store/record_store.h"

namespace customers {

Step stepBack(store::Table s) {
    const int count = s.count();
    if (count == 0) return {true, false};
    const int pos = s.position();
    if (pos == 0) {
        s.goTo(count);
        return {false, true};
    }
    if (pos == 1) return {true, true};
    s.goTo(pos - 1);
    return {false, true};
}

Step stepForward(store::Table s) {
    const int count = s.count();
    const int pos = s.position();
    if (count == 0 || pos == 0) return {true, false};
    if (pos >= count) return {true, true};
    s.goTo(pos + 1);
    return {false, true};
}

}  // namespace customers
