#pragma once
// The query window's match: a customer's value in one field against the
// typed text, by pronunciation.
//
// The typed text matches a value when it compares alike, character by
// character, with the whole value or with a run of characters inside it
// (typing 北京 or 背景 finds 北京某某公司). Two characters compare alike when
// they are equal ignoring case or share a reading, tones ignored; a character
// with several readings matches on any of them (行 matches both 型 and 航),
// whatever word it stands in. Identical texts always match; an empty typed
// text matches every value. Blanks count as characters.
//
// A byte-array field (the photo) has no text to compare: a query on it
// matches nothing.

#include "store/record_store.h"

#include <QString>
#include <QStringView>

#include <bitset>
#include <memory>
#include <vector>

namespace reports {

class QueryMatch {
public:
    QueryMatch(const QString& typed, store::FieldType fieldType);
    ~QueryMatch();
    QueryMatch(QueryMatch&&) noexcept;
    QueryMatch& operator=(QueryMatch&&) noexcept;

    bool matches(QStringView value) const;
    // True when no value can match (a query on the photo).
    bool matchesNothing() const { return never_; }

private:
    // For each typed character, what is known so far of the BMP characters:
    // whether each was compared yet, and whether it is alike. A value's
    // characters are compared once per query, then looked up (one object is
    // for one thread).
    struct Known {
        std::bitset<0x10000> seen;
        std::bitset<0x10000> alike;
    };
    bool alike(std::size_t k, char32_t c) const;

    std::vector<char32_t> typed_;
    std::vector<std::size_t> slot_;  // typed character -> its Known
    mutable std::vector<std::unique_ptr<Known>> known_;
    bool never_ = false;
};

// Runs a query on the table: replaces the record file at target with the
// records whose field `field` matches typed (all fields, record order) and
// returns, for each record of the new file, the number of the record of
// `table` it was copied from. Throws StoreError.
std::vector<int> copyOutMatches(store::Table& table, int field, const QString& typed, const QString& target);

}  // namespace reports
