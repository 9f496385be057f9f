#include "customers/import/customer_import.h"

#include "platform/core/durable_file.h"
#include "platform/core/pinyin.h"
#include "platform/core/text.h"
#include "regions/region_levels.h"
#include "store/tables.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <map>

namespace customers::import {

namespace c = store::customer;

namespace {

// A column name as compared: without blanks, a trailing colon and case.
QString headerKey(QString header) {
    QString out;
    for (QChar ch : header)
        if (!platform::isBlank(ch) && ch != u'\t') out += ch;
    while (out.endsWith(u'：') || out.endsWith(u':')) out.chop(1);
    return out.toLower();
}

const QHash<QString, int>& headerFields() {
    static const QHash<QString, int> table = [] {
        const std::vector<std::pair<const char*, int>> names = {
            {"客户名称", c::Name},
            {"客户", c::Name},
            {"公司名称", c::Name},
            {"单位名称", c::Name},
            {"名称", c::Name},
            {"客户地址", c::Address},
            {"地址", c::Address},
            {"公司地址", c::Address},
            {"联系人", c::Contact},
            {"联系电话", c::ContactPhone},
            {"联系人电话", c::ContactPhone},
            {"联系人手机", c::ContactMobile},
            {"手机", c::ContactMobile},
            {"手机号", c::ContactMobile},
            {"手机号码", c::ContactMobile},
            {"公司电话1", c::Phone1},
            {"电话", c::Phone1},
            {"公司电话", c::Phone1},
            {"电话1", c::Phone1},
            {"公司电话2", c::Phone2},
            {"电话2", c::Phone2},
            {"公司传真", c::Fax},
            {"传真", c::Fax},
            {"网页", c::Web},
            {"网址", c::Web},
            {"主页", c::Web},
            {"电子邮件", c::Email},
            {"email", c::Email},
            {"e-mail", c::Email},
            {"邮箱", c::Email},
            {"电子邮箱", c::Email},
            {"公司账号", c::Account},
            {"公司帐号", c::Account},
            {"账号", c::Account},
            {"帐号", c::Account},
            {"所属地区", c::Region},
            {"地区", c::Region},
            {"区域", c::Region},
            {"所属区域", c::Region},
            {"邮政编码", c::PostCode},
            {"邮编", c::PostCode},
            {"拼音简码", c::ShortCode},
            {"简码", c::ShortCode},
            {"备注", c::Remarks},
        };
        QHash<QString, int> t;
        for (const auto& [name, field] : names) t.insert(headerKey(QString::fromUtf8(name)), field);
        return t;
    }();
    return table;
}

// A name as compared for duplicates: every blank taken out.
QString nameKey(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (QChar ch : name)
        if (!platform::isBlank(ch)) out += ch;
    return out;
}

constexpr int kNumberFields[] = {c::ContactPhone, c::ContactMobile, c::Phone1, c::Phone2};

QString fieldLabel(int field) { return store::customerLayout()[std::size_t(field - 1)].name; }

// Where a row of the plan went while the import is worked out.
struct Outcome {
    enum Kind { Nowhere, Appended, Changed } kind = Nowhere;
    int index = 0;  // into the appended records, or the changed record's number
};

// Values of an update: the imported values that are not empty over old.
void mergeInto(store::Values& old, const store::Values& imported, const ColumnMapping& mapping) {
    for (int f = 1; f <= kLastImportedField; ++f) {
        const bool given = mapping.maps(f) || f == c::ShortCode;
        const QString v = imported[std::size_t(f - 1)].toString();
        if (given && !v.isEmpty()) old[std::size_t(f - 1)] = v;
    }
}

}  // namespace

int fieldForHeader(const QString& header) { return headerFields().value(headerKey(header), kNotImported); }

QStringList importableFieldNames() {
    QStringList names;
    for (int f = 1; f <= kLastImportedField; ++f) names << fieldLabel(f);
    return names;
}

bool ColumnMapping::maps(int field) const {
    for (int f : fields)
        if (f == field) return true;
    return false;
}

QString RowPlan::region() const { return values.empty() ? QString() : values[c::Region - 1].toString(); }

QString ImportPlan::refusal(const RowPlan& row, bool createRegions) const {
    if (!row.rejected.isEmpty()) return row.rejected;
    if (!createRegions && row.newRegion) return QStringLiteral("所属地区“%1”不存在").arg(row.region());
    return QString();
}

int ImportPlan::duplicates(bool createRegions) const {
    int n = 0;
    for (const RowPlan& r : rows) n += r.isDuplicate() && refusal(r, createRegions).isEmpty();
    return n;
}

int ImportPlan::rejected(bool createRegions) const {
    int n = 0;
    for (const RowPlan& r : rows) n += !refusal(r, createRegions).isEmpty();
    return n;
}

int columnCount(const Sheet& sheet) {
    int n = 0;
    for (const SheetRow& r : sheet.rows) n = std::max(n, int(r.cells.size()));
    return n;
}

ColumnMapping guessMapping(const Sheet& sheet) {
    ColumnMapping m;
    const int columns = columnCount(sheet);
    m.fields.assign(std::size_t(columns), kNotImported);
    if (sheet.rows.empty()) return m;
    bool named = false;
    for (const auto& [i, name] : sheet.rows.front().cells.entries()) {
        const int f = fieldForHeader(name);
        if (f != kNotImported && !m.maps(f)) {
            m.fields[std::size_t(i)] = f;
            named = true;
        }
    }
    if (named) return m;
    // No column names: the columns in the customer table's field order.
    m.hasHeader = false;
    for (int i = 0; i < columns; ++i)
        m.fields[std::size_t(i)] = i < kLastImportedField ? i + 1 : kNotImported;
    return m;
}

ImportPlan planImport(const Sheet& sheet, const ColumnMapping& mapping, store::Table customers,
                      store::Table regions) {
    if (!mapping.maps(c::Name))
        throw SheetError(QStringLiteral("没有哪一列对应“%1”，无法导入。").arg(fieldLabel(c::Name)));
    if (!mapping.maps(c::Region))
        throw SheetError(QStringLiteral("没有哪一列对应“%1”，无法导入。").arg(fieldLabel(c::Region)));

    ImportPlan plan;
    plan.mapping = mapping;
    const int columns = std::max(columnCount(sheet), int(mapping.fields.size()));
    std::size_t firstRecord = 0;
    if (mapping.hasHeader && !sheet.rows.empty()) {
        plan.header = sheet.rows.front().cells.toList();
        firstRecord = 1;
    }
    for (int i = int(plan.header.size()); i < columns; ++i) {
        const int f = mapping.fieldOf(i);
        plan.header << (f != kNotImported ? fieldLabel(f) : QStringLiteral("第%1列").arg(i + 1));
    }

    // The program's form stands on the customer table's current record.
    store::KeepCursor keepCustomer(customers);

    // What the tables hold now.
    QHash<QString, int> existingNames;    // name key -> first record
    QHash<QString, int> existingNumbers;  // number -> first record
    {
        const QStringList names = customers.readColumn(c::Name);
        for (int i = 0; i < names.size(); ++i) {
            const QString k = nameKey(names[i]);
            if (!k.isEmpty() && !existingNames.contains(k)) existingNames.insert(k, i + 1);
        }
        for (int f : kNumberFields) {
            const QStringList numbers = customers.readColumn(f);
            for (int i = 0; i < numbers.size(); ++i) {
                const QString k = nameKey(numbers[i]);
                if (k.isEmpty()) continue;
                auto it = existingNumbers.find(k);
                if (it == existingNumbers.end())
                    existingNumbers.insert(k, i + 1);
                else if (i + 1 < *it)
                    *it = i + 1;
            }
        }
    }
    QSet<QString> knownRegions;
    for (const QString& r : regions.readColumn(store::region::Name)) knownRegions.insert(r);
    QSet<QString> listedRegions;

    QHash<QString, int> earlierNames;  // rows of this file
    QHash<QString, int> earlierNumbers;
    for (std::size_t i = firstRecord; i < sheet.rows.size(); ++i) {
        const SheetRow& source = sheet.rows[i];
        RowPlan row;
        row.row = source.number;
        row.cells = source.cells;
        row.values.assign(c::kFieldCount, QString());
        row.values[c::Photo - 1] = QByteArray();
        for (const auto& [col, text] : source.cells.entries()) {
            const int f = mapping.fieldOf(col);
            if (f == kNotImported) continue;
            QVariant& v = row.values[std::size_t(f - 1)];
            if (!v.toString().isEmpty()) continue;  // the first column of a field that has a value
            v = platform::trimBlanks(text);
        }
        const QString name = row.values[c::Name - 1].toString();
        if (row.values[c::ShortCode - 1].toString().isEmpty())
            row.values[c::ShortCode - 1] = platform::pinyin::initialsOf(name);
        const QString region = row.region();
        if (name.isEmpty())
            row.rejected = QStringLiteral("客户名称为空");
        else if (region.isEmpty())
            row.rejected = QStringLiteral("所属地区为空");

        if (row.rejected.isEmpty()) {
            row.newRegion = !knownRegions.contains(region);
            if (row.newRegion && !listedRegions.contains(region)) {
                listedRegions.insert(region);
                plan.newRegions << region;
            }
            const QString key = nameKey(name);
            QStringList numbers;
            for (int f : kNumberFields) {
                const QString n = nameKey(row.values[std::size_t(f - 1)].toString());
                if (!n.isEmpty() && !numbers.contains(n)) numbers << n;
            }
            if (const auto it = existingNames.constFind(key); it != existingNames.constEnd()) {
                row.existingKey = customers.keyOf(*it);
                row.duplicateReason = QStringLiteral("客户名称相同");
            } else {
                for (const QString& n : numbers) {
                    if (const auto at = existingNumbers.constFind(n); at != existingNumbers.constEnd()) {
                        row.existingKey = customers.keyOf(*at);
                        row.duplicateReason = QStringLiteral("电话相同：%1").arg(n);
                        break;
                    }
                }
            }
            if (!row.isDuplicate()) {
                if (const auto it = earlierNames.constFind(key); it != earlierNames.constEnd()) {
                    row.earlierRow = *it;
                    row.duplicateReason = QStringLiteral("与第%1行客户名称相同").arg(*it);
                } else {
                    for (const QString& n : numbers) {
                        if (const auto at = earlierNumbers.constFind(n); at != earlierNumbers.constEnd()) {
                            row.earlierRow = *at;
                            row.duplicateReason = QStringLiteral("与第%1行电话相同：%2").arg(*at).arg(n);
                            break;
                        }
                    }
                }
            }
            if (row.existingKey > 0) {
                customers.goTo(customers.recordOf(row.existingKey));
                row.existing.clear();
                for (int f = 1; f <= kLastImportedField; ++f) row.existing.push_back(customers.read(f));
            }
            if (!earlierNames.contains(key)) earlierNames.insert(key, row.row);
            for (const QString& n : numbers)
                if (!earlierNumbers.contains(n)) earlierNumbers.insert(n, row.row);
        }
        plan.rows.push_back(std::move(row));
    }
    return plan;
}

QString ImportSummary::text() const {
    QString t = QStringLiteral("新增 %1 个客户，更新 %2 个，跳过 %3 个，拒绝 %4 行")
                    .arg(added)
                    .arg(updated)
                    .arg(skipped)
                    .arg(rejected.size());
    if (!regionsCreated.isEmpty()) t += QStringLiteral("；新建一级地区 %1 个").arg(regionsCreated.size());
    return t + QStringLiteral("。");
}

ImportSummary runImport(const ImportPlan& plan, const ImportOptions& options, store::Table customers,
                        store::Table regions) {
    ImportSummary summary;
    // The cursors stay where the program had them; new records come after
    // them, so their numbers still hold.
    store::KeepCursor keepCustomer(customers);
    store::KeepCursor keepRegion(regions);
    std::vector<store::Values> appended;
    std::map<int, store::Values> changed;  // record number -> new values
    std::map<int, Outcome> outcomes;       // file row -> where it went
    for (const RowPlan& row : plan.rows) {
        const QString reason = plan.refusal(row, options.createRegions);
        if (!reason.isEmpty()) {
            summary.rejected.push_back({row.row, row.cells, reason});
            continue;
        }
        const OnDuplicate choice = row.choice.value_or(options.onDuplicate);
        Outcome target;
        // The matched customer where it is now; one removed since the plan was
        // made is matched no more.
        const int existingRecord = customers.recordOf(row.existingKey);
        if (existingRecord > 0) {
            target = {Outcome::Changed, existingRecord};
        } else if (row.earlierRow > 0) {
            const auto it = outcomes.find(row.earlierRow);
            if (it != outcomes.end()) target = it->second;
        }
        if (!row.isDuplicate() || choice == OnDuplicate::Add ||
            (choice == OnDuplicate::Update && target.kind == Outcome::Nowhere)) {
            appended.push_back(row.values);
            outcomes[row.row] = {Outcome::Appended, int(appended.size()) - 1};
            ++summary.added;
        } else if (choice == OnDuplicate::Skip) {
            ++summary.skipped;
        } else if (target.kind == Outcome::Appended) {
            mergeInto(appended[std::size_t(target.index)], row.values, plan.mapping);
            outcomes[row.row] = target;
            ++summary.updated;
        } else {
            auto it = changed.find(target.index);
            if (it == changed.end()) {
                customers.goTo(target.index);
                it = changed.emplace(target.index, customers.readAll()).first;
                // As it was, for the windows that show it by name and region.
                summary.updatedCustomers.push_back({customers.key(),
                                                    it->second[std::size_t(c::Name - 1)].toString(),
                                                    it->second[std::size_t(c::Region - 1)].toString()});
            }
            mergeInto(it->second, row.values, plan.mapping);
            outcomes[row.row] = target;
            ++summary.updated;
        }
    }

    // The new regions and the customers are written together: both or
    // neither.
    QStringList created;
    std::vector<store::Values> newRegions;
    if (options.createRegions) {
        QSet<QString> used;
        for (const store::Values& v : appended) used.insert(v[c::Region - 1].toString());
        for (const auto& [record, v] : changed) used.insert(v[c::Region - 1].toString());
        for (const QString& r : plan.newRegions) {
            if (!used.contains(r)) continue;
            newRegions.push_back(
                {r, platform::pinyin::initialsOf(r), regions::RegionLevelName(1), QString()});
            created << r;
        }
    }
    std::vector<store::RecordChange> changes;
    changes.reserve(changed.size());
    for (auto& [record, v] : changed) changes.push_back({record, std::move(v)});
    const std::size_t appendedCount = appended.size();
    const bool written = store::RecordStore::applyBatches(
        {store::FileBatch{regions, {}, std::move(newRegions)},
         store::FileBatch{customers, std::move(changes), std::move(appended)}},
        options.progress);
    if (!written) {
        ImportSummary cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    summary.regionsCreated = created;
    const int regionCount = regions.count();
    for (int n = regionCount - int(created.size()) + 1; n <= regionCount; ++n)
        summary.regionKeysCreated.push_back(regions.keyOf(n));
    const int count = customers.count();
    summary.addedKeys.reserve(appendedCount);
    for (int n = count - int(appendedCount) + 1; n <= count; ++n)
        summary.addedKeys.push_back(customers.keyOf(n));
    return summary;
}

QByteArray rejectedRowsCsv(const ImportPlan& plan, const ImportSummary& summary) {
    std::vector<QStringList> rows;
    QStringList header = plan.header;
    header << QStringLiteral("拒绝原因");
    rows.push_back(header);
    for (const RejectedRow& r : summary.rejected) {
        QStringList cells = r.cells.toList();
        while (cells.size() < plan.header.size()) cells << QString();
        cells << r.reason;
        rows.push_back(cells);
    }
    return csvBytes(rows);
}

bool writeRejectedRows(const QString& path, const ImportPlan& plan, const ImportSummary& summary,
                       QString* error) {
    return platform::writeFileDurably(path, rejectedRowsCsv(plan, summary), error);
}

}  // namespace customers::import
