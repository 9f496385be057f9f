#include "customers/import/customer_import.h"

#include "platform/core/durable_file.h"
#include "platform/core/pinyin.h"
#include "platform/core/text.h"
#include "regions/region_levels.h"
#include "store/database.h"
#include "store/database_table.h"
#include "store/tables.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <span>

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

// A name as compared for duplicates: every blank taken out. A name without
// blanks is its own key and shares its text.
QString nameKey(const QString& name) {
    const auto firstBlank = std::find_if(name.begin(), name.end(), platform::isBlank);
    if (firstBlank == name.end()) return name;
    QString out;
    out.reserve(name.size());
    for (QChar ch : name)
        if (!platform::isBlank(ch)) out += ch;
    return out;
}

constexpr int kNumberFields[] = {c::ContactPhone, c::ContactMobile, c::Phone1, c::Phone2};

// Names and numbers met, each with the row or record it stands for (never
// 0): a table of open addressing over small slots (a hash, the number and
// where the text is kept), beside a list of shared copies of the texts, so
// that a file of many rows is checked with few allocations, and a text is
// looked at only when its hash matches. Texts are never empty. The hashes
// are seeded as QHash seeds them, so that no file can choose texts that all
// land in one place.
class TextNumbers {
public:
    explicit TextNumbers(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity < expected * 2) capacity *= 2;
        slots_.resize(capacity);
        texts_.reserve(expected);
    }
    // The number of text, 0 when it is not in the table; a text not in the
    // table is taken in with 0, for the caller to set.
    int& operator[](const QString& text) {
        if ((texts_.size() + 1) * 2 > slots_.size()) grow();
        const std::size_t hash = qHash(QStringView(text), seed_);
        Slot& slot = slotFor(text, hash);
        if (slot.text == 0) {
            texts_.push_back(text);
            slot = {std::uint32_t(hash), std::uint32_t(texts_.size()), 0};
        }
        return slot.number;
    }
    int value(const QString& text) const {
        if (texts_.empty()) return 0;
        return const_cast<TextNumbers*>(this)->slotFor(text, qHash(QStringView(text), seed_)).number;
    }

private:
    struct Slot {
        std::uint32_t hash = 0;  // the low half of the text's hash
        std::uint32_t text = 0;  // 1 + its place in texts_; 0: free
        int number = 0;
    };
    // The slot holding text, or the free one where it belongs.
    Slot& slotFor(const QString& text, std::size_t hash) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.text == 0 || (slot.hash == std::uint32_t(hash) && texts_[slot.text - 1] == text))
                return slot;
        }
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.text == 0) continue;
            // Where the whole hash sends it: the low half held is not enough
            // for a table past 2^32 slots, which no sheet comes near.
            std::size_t i = qHash(QStringView(texts_[slot.text - 1]), seed_) & mask;
            while (slots_[i].text != 0) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::vector<QString> texts_;
    std::size_t seed_ = QHashSeed::globalSeed();
};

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

    // What the tables hold now: each name key and number with the first
    // record that has it (records count from 1, so 0 is a key not met
    // before).
    const int existingCount = customers.count();
    TextNumbers existingNames{std::size_t(existingCount)};
    TextNumbers existingNumbers{std::size_t(existingCount) * 2};
    {
        const QStringList names = customers.readColumn(c::Name);
        for (int i = 0; i < names.size(); ++i) {
            const QString k = nameKey(names[i]);
            if (k.isEmpty()) continue;
            if (int& first = existingNames[k]; first == 0) first = i + 1;
        }
        for (int f : kNumberFields) {
            const QStringList numbers = customers.readColumn(f);
            for (int i = 0; i < numbers.size(); ++i) {
                const QString k = nameKey(numbers[i]);
                if (k.isEmpty()) continue;
                if (int& first = existingNumbers[k]; first == 0 || i + 1 < first) first = i + 1;
            }
        }
    }
    QSet<QString> knownRegions;
    for (const QString& r : regions.readColumn(store::region::Name)) knownRegions.insert(r);
    QSet<QString> listedRegions;

    const std::size_t records = sheet.rows.size() - std::min(firstRecord, sheet.rows.size());
    plan.rows.reserve(records);
    TextNumbers earlierNames(records);        // rows of this file
    TextNumbers earlierNumbers(records * 4);  // up to four numbers a row
    for (std::size_t i = firstRecord; i < sheet.rows.size(); ++i) {
        const SheetRow& source = sheet.rows[i];
        RowPlan& row = plan.rows.emplace_back();
        row.row = source.number;
        row.cells = source.cells;
        // The texts of fields 1 .. 15, then the sixteen values made of them
        // (no photo).
        std::array<QString, kLastImportedField> texts;
        for (const auto& [col, text] : source.cells.entries()) {
            const int f = mapping.fieldOf(col);
            if (f == kNotImported) continue;
            QString& t = texts[std::size_t(f - 1)];
            if (!t.isEmpty()) continue;  // the first column of a field that has a value
            t = platform::trimBlanks(text);
        }
        const QString name = texts[c::Name - 1];
        if (texts[c::ShortCode - 1].isEmpty()) texts[c::ShortCode - 1] = platform::pinyin::initialsOf(name);
        static_assert(c::kFieldCount == kLastImportedField + 1 && c::Photo == c::kFieldCount);
        row.values.reserve(c::kFieldCount);
        for (QString& t : texts) row.values.emplace_back(std::move(t));
        row.values.emplace_back(QByteArray());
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
            // The row's different numbers, in field order.
            std::array<QString, std::size(kNumberFields)> numberKeys;
            std::size_t numberCount = 0;
            for (int f : kNumberFields) {
                QString n = nameKey(row.values[std::size_t(f - 1)].toString());
                const auto known = numberKeys.begin() + std::ptrdiff_t(numberCount);
                if (!n.isEmpty() && std::find(numberKeys.begin(), known, n) == known)
                    numberKeys[numberCount++] = std::move(n);
            }
            const auto numbers = std::span(numberKeys).first(numberCount);
            if (const int record = existingNames.value(key); record > 0) {
                row.existingKey = customers.keyOf(record);
                row.duplicateReason = QStringLiteral("客户名称相同");
            } else {
                for (const QString& n : numbers) {
                    if (const int at = existingNumbers.value(n); at > 0) {
                        row.existingKey = customers.keyOf(at);
                        row.duplicateReason = QStringLiteral("电话相同：%1").arg(n);
                        break;
                    }
                }
            }
            // The earlier rows of the file with this name or number, looked up
            // and, for a name or number met for the first time, taken in at
            // once (rows count from 1, so 0 is a key not met before). The
            // row's numbers differ from each other, so taking one in does not
            // answer the lookup of another.
            int earlierByName = 0;
            if (int& first = earlierNames[key]; first == 0)
                first = row.row;
            else
                earlierByName = first;
            int earlierByNumber = 0;
            QString earlierNumber;
            for (const QString& n : numbers) {
                if (int& first = earlierNumbers[n]; first == 0) {
                    first = row.row;
                } else if (earlierByNumber == 0) {
                    earlierByNumber = first;
                    earlierNumber = n;
                }
            }
            if (!row.isDuplicate()) {
                if (earlierByName > 0) {
                    row.earlierRow = earlierByName;
                    row.duplicateReason = QStringLiteral("与第%1行客户名称相同").arg(earlierByName);
                } else if (earlierByNumber > 0) {
                    row.earlierRow = earlierByNumber;
                    row.duplicateReason =
                        QStringLiteral("与第%1行电话相同：%2").arg(earlierByNumber).arg(earlierNumber);
                }
            }
            if (row.existingKey > 0) {
                customers.goTo(customers.recordOf(row.existingKey));
                row.existing.clear();
                for (int f = 1; f <= kLastImportedField; ++f) row.existing.push_back(customers.read(f));
            }
        }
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

namespace {

// Writes the plan; with take, the values of the rows added are moved out of
// the plan instead of copied (nothing reads them afterwards: a later row
// that updates an added one changes the added values).
ImportSummary writePlan(const ImportPlan& plan, ImportPlan* take, const ImportOptions& options,
                        store::Table customers, store::Table regions) {
    ImportSummary summary;
    // The cursors stay where the program had them; new records come after
    // them, so their numbers still hold.
    store::KeepCursor keepCustomer(customers);
    store::KeepCursor keepRegion(regions);
    std::vector<store::Values> appended;
    appended.reserve(plan.rows.size());
    std::map<int, store::Values> changed;  // record number -> new values
    QHash<int, Outcome> outcomes;          // file row -> where it went
    outcomes.reserve(qsizetype(plan.rows.size()));
    for (std::size_t index = 0; index < plan.rows.size(); ++index) {
        const RowPlan& row = plan.rows[index];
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
            target = outcomes.value(row.earlierRow);
        }
        if (!row.isDuplicate() || choice == OnDuplicate::Add ||
            (choice == OnDuplicate::Update && target.kind == Outcome::Nowhere)) {
            if (take)
                appended.push_back(std::move(take->rows[index].values));
            else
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
    // The entry in the table of imports: on a shared database written in the
    // rows' own transaction, in record files once they are written.
    const QString folder = QFileInfo(customers.path()).absolutePath();
    const bool recorded = options.record.has_value() && options.openImports;
    const bool shared = recorded && !store::databaseConnectionOf(folder).isEmpty();
    store::Values entry;
    if (recorded) {
        ImportSummary told = summary;
        told.regionsCreated = created;
        entry = {options.record->fileHash, options.record->run, options.record->time,
                 options.record->fileName, told.text()};
    }
    // Moved in, not copied: a batch may hold every row of the file.
    std::vector<store::FileBatch> batches;
    batches.reserve(3);
    batches.push_back({regions, {}, std::move(newRegions)});
    batches.push_back({customers, std::move(changes), std::move(appended)});
    if (shared) batches.push_back({options.openImports(), {}, {entry}});
    bool written = false;
    try {
        written = store::RecordStore::applyBatches(batches, options.progress);
    } catch (const store::CommitUnknown& lost) {
        if (!shared) throw;
        // The rows may be in: a fresh connection tells whether this import's
        // entry is, before anything is said. An import told as failed while
        // it is in would be run again and add every customer twice.
        std::optional<bool> in;
        try {
            in = importIsWritten(folder, options.record->run);
        } catch (const store::StoreError&) {
            // Cannot be looked at now: the next import of the file will.
        }
        if (!in) throw lost;
        if (!*in)
            throw ImportNotWritten(
                "the connection to the database was lost while the import was being "
                "committed; a new connection found that it was not written");
        written = true;
        summary.answerLost = true;
    }
    if (!written) {
        ImportSummary cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    summary.regionsCreated = created;
    if (recorded && !shared) {
        try {
            options.openImports().append(entry);
        } catch (const store::StoreError& e) {
            summary.notRecorded = QString::fromUtf8(e.what());
        }
    }
    // Not taken in by this desk when the answer was lost: it reads the tables
    // again once it has reconnected.
    if (summary.answerLost) return summary;
    const int regionCount = regions.count();
    for (int n = regionCount - int(created.size()) + 1; n <= regionCount; ++n)
        summary.regionKeysCreated.push_back(regions.keyOf(n));
    const int count = customers.count();
    summary.addedKeys.reserve(appendedCount);
    for (int n = count - int(appendedCount) + 1; n <= count; ++n)
        summary.addedKeys.push_back(customers.keyOf(n));
    return summary;
}

}  // namespace

ImportSummary runImport(const ImportPlan& plan, const ImportOptions& options, store::Table customers,
                        store::Table regions) {
    return writePlan(plan, nullptr, options, customers, regions);
}

ImportSummary runImport(ImportPlan&& plan, const ImportOptions& options, store::Table customers,
                        store::Table regions) {
    return writePlan(plan, &plan, options, customers, regions);
}

// --- The table of imports --------------------------------------------------------

ImportRecord importRecordOf(const QString& path) {
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        throw SheetError(QStringLiteral("无法读取文件：%1").arg(f.errorString()));
    return {QString::fromLatin1(hash.result().toHex()), QUuid::createUuid().toString(QUuid::WithoutBraces),
            QDateTime::currentDateTime(), QFileInfo(path).absoluteFilePath()};
}

namespace {

// Runs look on the data folder's table of imports, opened in a store of its
// own (read afresh: on a shared database, over a new connection); nothing
// when record files have none yet.
template <typename Look>
auto withImports(const QString& dataDir, Look look) -> std::optional<decltype(look(store::Table()))> {
    const QString path = QDir(dataDir).filePath(QLatin1String(store::kImportFile));
    const bool shared = !store::databaseConnectionOf(dataDir).isEmpty();
    if (!shared && !QFileInfo::exists(path)) return std::nullopt;
    store::RecordStore store;
    store::Table imports = store.open(path, store::importLayout());
    if (imports.layout() != store::importLayout())
        throw store::StoreError(
            QStringLiteral("%1: the field list is not the one of this table").arg(path).toStdString());
    return look(imports);
}

}  // namespace

std::optional<PastImport> lastImportOf(const QString& dataDir, const QString& fileHash) {
    namespace f = store::imported;
    const auto found = withImports(dataDir, [&](store::Table imports) -> std::optional<PastImport> {
        int last = 0;
        for (imports.first(); !imports.atEnd(); imports.skip()) {
            const int n = imports.findEqual(f::FileHash, fileHash);
            if (n == 0) break;
            last = n;
        }
        if (last == 0) return std::nullopt;
        const store::Values v = *imports.readKey(imports.keyOf(last));
        return PastImport{v[f::Time - 1].toDateTime(), v[f::FileName - 1].toString(),
                          v[f::Result - 1].toString()};
    });
    return found ? *found : std::nullopt;
}

bool importIsWritten(const QString& dataDir, const QString& run) {
    namespace f = store::imported;
    const auto found = withImports(dataDir, [&](store::Table imports) {
        return !imports.columnWhereEqual(f::Run, f::Run, run, false).isEmpty();
    });
    return found.value_or(false);
}

QString alreadyImportedText(const PastImport& past) {
    QString result = past.result;
    if (result.endsWith(u'。')) result.chop(1);
    return QStringLiteral("这个文件（%1）已经在 %2 导入过：%3。")
        .arg(QFileInfo(past.fileName).fileName(), past.time.toString(QStringLiteral("yyyy年M月d日 HH:mm")),
             result);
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
