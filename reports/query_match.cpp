#include "reports/query_match.h"

#include "platform/core/pinyin.h"

#include <QChar>

namespace reports {

namespace {

std::vector<char32_t> codePoints(QStringView text) {
    std::vector<char32_t> out;
    out.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

QueryMatch::QueryMatch(const QString& typed, store::FieldType fieldType)
    : typed_(codePoints(typed)), never_(fieldType == store::FieldType::Bytes) {
    // A character typed twice shares what is known of it.
    for (std::size_t k = 0; k < typed_.size(); ++k) {
        std::size_t slot = known_.size();
        for (std::size_t j = 0; j < k; ++j)
            if (typed_[j] == typed_[k]) slot = slot_[j];
        if (slot == known_.size()) known_.push_back(std::make_unique<Known>());
        slot_.push_back(slot);
    }
}

QueryMatch::~QueryMatch() = default;
QueryMatch::QueryMatch(QueryMatch&&) noexcept = default;
QueryMatch& QueryMatch::operator=(QueryMatch&&) noexcept = default;

bool QueryMatch::alike(std::size_t k, char32_t c) const {
    if (c > 0xFFFF) return platform::pinyin::charsAlike(typed_[k], c);
    Known& known = *known_[slot_[k]];
    if (!known.seen.test(c)) {
        known.seen.set(c);
        if (platform::pinyin::charsAlike(typed_[k], c)) known.alike.set(c);
    }
    return known.alike.test(c);
}

bool QueryMatch::matches(QStringView value) const {
    if (never_) return false;
    if (typed_.empty()) return true;
    // Most values hold no surrogate pair: they are compared in place.
    const bool plain = std::none_of(value.begin(), value.end(), [](QChar c) { return c.isSurrogate(); });
    std::vector<char32_t> wide;
    if (!plain) wide = codePoints(value);
    const std::size_t n = plain ? std::size_t(value.size()) : wide.size();
    const auto at = [&](std::size_t i) -> char32_t {
        return plain ? char32_t(value[qsizetype(i)].unicode()) : wide[i];
    };
    const std::size_t t = typed_.size();
    for (std::size_t start = 0; start + t <= n; ++start) {
        std::size_t k = 0;
        while (k < t && alike(k, at(start + k))) ++k;
        if (k == t) return true;
    }
    return false;
}

std::vector<int> copyOutMatches(store::Table& table, int field, const QString& typed, const QString& target) {
    const QueryMatch match(typed, table.fieldType(field));
    const bool none = match.matchesNothing() || field < 1 || field > table.fieldCount();
    // A copy-out visits the records in record order, once each, so counting
    // the visits names the record each copied one came from.
    std::vector<int> records;
    int visited = 0;
    table.copyOut(target, [&](const store::RecordView& r) {
        ++visited;
        if (none || !match.matches(r.text(field))) return false;
        records.push_back(visited);
        return true;
    });
    if (visited == table.count()) return records;
    // Should the walk ever be another: the same match over the field's column.
    records.clear();
    if (none) return records;
    const QStringList column = table.readColumn(field);
    for (int i = 0; i < column.size(); ++i)
        if (match.matches(column[i])) records.push_back(i + 1);
    return records;
}

}  // namespace reports
