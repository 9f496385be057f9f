#include "reports/record_pages.h"

#include <QDateTime>

#include <algorithm>

namespace reports {

RecordPages::RecordPages(store::Table table) : table_(std::move(table)) { refresh(); }

void RecordPages::refresh() {
    pages_.clear();
    if (!table_.isValid()) {
        layout_.clear();
        count_ = 0;
        return;
    }
    layout_ = table_.layout();
    count_ = table_.count();
}

QString RecordPages::fieldName(int field) const {
    return field >= 1 && field <= fieldCount() ? layout_[std::size_t(field - 1)].name : QString();
}

store::FieldType RecordPages::fieldType(int field) const {
    return field >= 1 && field <= fieldCount() ? layout_[std::size_t(field - 1)].type
                                               : store::FieldType::Text;
}

QString RecordPages::textOf(const QVariant& value, store::FieldType type) {
    switch (type) {
        case store::FieldType::Text:
            return value.toString();
        case store::FieldType::Bytes:
            return QString();
        case store::FieldType::Logical:
            return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
        case store::FieldType::DateTime: {
            const QDateTime dt = value.toDateTime();
            return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
        }
    }
    return QString();
}

RecordPages::Page& RecordPages::page(int record, bool withBytes) const {
    const int first = (record - 1) / kPageRecords * kPageRecords + 1;
    auto it = pages_.begin();
    while (it != pages_.end() && it->first != first) ++it;
    if (it == pages_.end()) {
        Page p;
        p.first = first;
        p.records = std::min(kPageRecords, count_ - first + 1);
        const int fields = fieldCount();
        p.texts.resize(std::size_t(p.records * fields));
        store::Table table = table_;
        // Records removed since the table was counted read as empty.
        const int there = std::min(p.records, table.count() - first + 1);
        {
            store::KeepCursor keep(table);
            for (int i = 0; i < there; ++i) {
                table.goTo(first + i);
                for (int f = 1; f <= fields; ++f) {
                    const store::FieldType type = layout_[std::size_t(f - 1)].type;
                    if (type == store::FieldType::Bytes) continue;
                    p.texts[std::size_t(i * fields + f - 1)] = textOf(table.read(f), type);
                }
            }
        }
        ++pageReads_;
        pages_.push_front(std::move(p));
        if (int(pages_.size()) > kKeptPages) pages_.pop_back();
        it = pages_.begin();
    } else if (it != pages_.begin()) {
        pages_.splice(pages_.begin(), pages_, it);
        it = pages_.begin();
    }
    Page& p = *it;
    if (withBytes && !p.bytesRead) {
        const int fields = fieldCount();
        std::vector<QByteArray> bytes(std::size_t(p.records * fields));
        store::Table table = table_;
        const int there = std::min(p.records, table.count() - p.first + 1);
        {
            store::KeepCursor keep(table);
            for (int i = 0; i < there; ++i) {
                table.goTo(p.first + i);
                for (int f = 1; f <= fields; ++f)
                    if (layout_[std::size_t(f - 1)].type == store::FieldType::Bytes)
                        bytes[std::size_t(i * fields + f - 1)] = table.read(f).toByteArray();
            }
        }
        ++pageReads_;
        p.bytes = std::move(bytes);
        p.bytesRead = true;
    }
    return p;
}

QString RecordPages::text(int record, int field) const {
    if (record < 1 || record > count_ || field < 1 || field > fieldCount()) return QString();
    const Page& p = page(record, false);
    return p.texts[std::size_t((record - p.first) * fieldCount() + field - 1)];
}

QByteArray RecordPages::bytes(int record, int field) const {
    if (record < 1 || record > count_ || fieldType(field) != store::FieldType::Bytes) return QByteArray();
    const Page& p = page(record, true);
    return p.bytes[std::size_t((record - p.first) * fieldCount() + field - 1)];
}

}  // namespace reports
