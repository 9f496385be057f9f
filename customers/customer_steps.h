#pragma once
// Stepping one customer back or forward in record order, from the record a
// window shows. A step never leaves the records: from the first record a step
// back stays there, from the last one a step forward stays there, and the step
// reports that it hit that end. Plain arithmetic on record numbers.

namespace customers {

struct Step {
    bool atBoundary = false;  // the step started on the end it walks towards
    int record = 0;           // the record reached (from 1); 0 for none
    bool onRecord() const { return record > 0; }
};

// From record `from` of `count` to from - 1; from record 1 nowhere; from no
// record (0: none shown, or it is gone) to the last record.
Step stepBack(int from, int count);
// From record `from` to from + 1; from the last record, or from none, nowhere.
Step stepForward(int from, int count);

}  // namespace customers
