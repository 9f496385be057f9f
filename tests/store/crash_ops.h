#pragma once
// The run of changes that the crash writer makes and that the durability test
// replays: operation k (from 1) either appends record number "appends so far +
// 1" or modifies an earlier record. Every value is derived from the operation,
// so the expected file after any number of operations can be rebuilt.

#include "store/record_store.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace crashops {

inline const store::Layout& layout() {
    static const store::Layout l = {
        {QStringLiteral("序号"), store::FieldType::Text},
        {QStringLiteral("版本"), store::FieldType::Text},
        {QStringLiteral("数据"), store::FieldType::Bytes},
        {QStringLiteral("单数"), store::FieldType::Logical},
        {QStringLiteral("时间"), store::FieldType::DateTime},
    };
    return l;
}

// The record written for record number seq by operation k.
inline store::Values record(int seq, int k) {
    QByteArray data;
    const int size = (seq * 37 + k * 11) % 3000;
    data.reserve(size);
    for (int i = 0; i < size; ++i) data.append(char((i * 7 + k) % 256));  // holds NULs too
    return {QString::number(seq), QString::number(k), data, k % 2 == 1,
            QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(k)};
}

struct Op {
    bool append = true;
    int record = 0;  // the record a modify overwrites
};

// Operation k, given how many records exist before it.
inline Op opAt(int k, int recordsBefore) {
    if (k % 3 == 0 && recordsBefore > 0) return {false, (k * 7) % recordsBefore + 1};
    return {true, recordsBefore + 1};
}

// The records after the first m operations.
inline std::vector<store::Values> stateAfter(int m) {
    std::vector<store::Values> records;
    for (int k = 1; k <= m; ++k) {
        const Op op = opAt(k, int(records.size()));
        if (op.append)
            records.push_back(record(op.record, k));
        else
            records[std::size_t(op.record - 1)] = record(op.record, k);
    }
    return records;
}

// The replacement runs: a record file holding before() is replaced by one
// holding after() (or by an empty one).
namespace replace {

inline std::vector<store::Values> before() { return stateAfter(40); }

inline std::vector<store::Values> after() {
    std::vector<store::Values> records;
    for (int seq = 1; seq <= 25; ++seq) records.push_back(record(seq, 1000 + seq));
    return records;
}

// The fields of a copy without byte arrays.
inline QStringList textFields() { return {layout()[0].name, layout()[1].name}; }

}  // namespace replace

// The interrupted removals: a file of 40 records with records 3, 7 and 20
// marked deleted, then purged or cleared.
namespace removal {

inline constexpr int kMarked[] = {3, 7, 20};

inline std::vector<store::Values> before() { return stateAfter(60); }

inline std::vector<store::Values> purged() {
    std::vector<store::Values> kept;
    const std::vector<store::Values> all = before();
    for (int n = 1; n <= int(all.size()); ++n)
        if (std::find(std::begin(kMarked), std::end(kMarked), n) == std::end(kMarked))
            kept.push_back(all[std::size_t(n - 1)]);
    return kept;
}

}  // namespace removal

}  // namespace crashops
