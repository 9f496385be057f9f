#pragma once
// Stepping through the current table one record back or forward. The cursor
// never leaves the records: on the first record a step back stays there, on
// the last one a step forward stays there, and the step reports that it hit
// that end. Plain code over the record store.

namespace store {
class Table;
}

namespace customers {

struct Step {
    bool atBoundary = false;  // the step started on the end it walks towards
    bool onRecord = false;    // the cursor stands on a record afterwards
};

// From record n to n - 1; from record 1 nowhere; from the end of the table to
// its last record.
Step stepBack(store::Table s);
// From record n to n + 1; from the last record, or the end, nowhere.
Step stepForward(store::Table s);

}  // namespace customers
