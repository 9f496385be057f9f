// What a shared database sends: a change notice's payload, and the values of
// a result row as their column types and bytes, read without a server. The
// first byte says which. A notice is taken only in the triggers' own shape:
// one taken is written back exactly as it came. A value is read only as the
// type its column was made with: one read is of that type and width.
#include "store/database_wire.h"

#include "store/tables.h"

#include <QStringList>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void notice(std::string_view payload) {
    const auto n = store::pg::parseNotice(payload);
    if (!n) return;
    check(!n->table.isEmpty());
    check(n->keys.size() <= store::pg::kNoticeKeysAtMost);
    QStringList parts{n->table};
    if (n->all) {
        check(n->keys.empty());
        parts << QStringLiteral("*");
    }
    for (long long k : n->keys) {
        check(k > 0);
        parts << QString::number(k);
    }
    check(parts.join(QLatin1Char(' ')).toStdString() == payload);
}

constexpr unsigned kTypes[] = {
    store::pg::kBooleanType, store::pg::kByteaType, store::pg::kBigintType, store::pg::kTextType, 23, 1043};

// The cells of a row: each a type byte, a NULL flag and up to 255 bytes.
std::vector<store::pg::Cell> cellsOf(std::string_view in) {
    std::vector<store::pg::Cell> cells;
    while (in.size() >= 3) {
        store::pg::Cell c;
        const unsigned char t = static_cast<unsigned char>(in[0]);
        c.type = t < 6 * 40 ? kTypes[t % 6] : t;
        c.null = in[1] & 1;
        const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(in[2]), in.size() - 3);
        if (!c.null) c.bytes = in.substr(3, length);
        in.remove_prefix(3 + length);
        cells.push_back(c);
    }
    return cells;
}

void row(std::string_view in) {
    if (in.empty()) return;
    const store::Layout* layouts[] = {&store::customerLayout(), &store::regionLayout(), &store::userLayout(),
                                      &store::personLayout(), &store::importLayout()};
    const store::Layout& layout = *layouts[static_cast<unsigned char>(in[0]) % 5];
    const bool withBytes = in[0] & 0x80;
    const std::vector<store::pg::Cell> cells = cellsOf(in.substr(1));
    for (const store::pg::Cell& c : cells) {
        try {
            store::pg::bigintOf(c);
            check(c.type == store::pg::kBigintType && !c.null && c.bytes.size() == 8);
        } catch (const store::StoreError&) {
        }
        try {
            store::pg::booleanOf(c);
            check(c.type == store::pg::kBooleanType && !c.null && c.bytes.size() == 1);
        } catch (const store::StoreError&) {
        }
        try {
            store::pg::textOf(c);
            check(c.type == store::pg::kTextType);
        } catch (const store::StoreError&) {
        }
        try {
            store::pg::bytesOf(c);
            check(c.type == store::pg::kByteaType);
        } catch (const store::StoreError&) {
        }
    }
    try {
        const store::Values v = store::pg::decodeRecord(layout, cells, withBytes);
        check(v.size() == layout.size());
        std::size_t next = 0;
        for (const store::FieldDef& f : layout) {
            if (f.type == store::FieldType::Bytes && !withBytes) continue;
            const unsigned want = f.type == store::FieldType::Bytes     ? store::pg::kByteaType
                                  : f.type == store::FieldType::Logical ? store::pg::kBooleanType
                                                                        : store::pg::kTextType;
            check(cells[next++].type == want);
        }
        check(next == cells.size());
    } catch (const store::StoreError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        notice(in);
    else
        row(in);
    return 0;
}
