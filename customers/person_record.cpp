/*
 * Converts a person between PersonValues and the ten stored field values, reads the rows, names
 * and keys of the person list, and carries out the acts on one record by key. readPerson,
 * modifyPerson and deletePerson act only while the record at the key still holds the name passed
 * in, and the two writes make that check inside writeKeyIf through named(). PersonModel wraps add,
 * modify and remove so that each success is announced by a signal, and turns the program's
 * recordsChangedElsewhere for the person file into the same signals.
 */
#include "customers/person_record.h"

#include "program/program.h"
#include "program/program_part.h"
#include "store/tables.h"

namespace customers {

namespace f = store::person;

store::Values PersonValues::toValues() const {
    // The birthday is stored as a date-time at midnight, and an invalid date as a null date-time.
    return {
        name,      homeAddress,
        mobile,    phs,
        homePhone, employer,
        position,  birthday.isValid() ? QVariant(QDateTime(birthday, QTime(0, 0))) : QVariant(QDateTime()),
        hobbies,   remarks};
}

PersonValues PersonValues::fromValues(const store::Values& values) {
    const auto text = [&](int field) {
        // Field numbers start at 1, so field n is values[n - 1]; with nine values, field 10 gives
        // an empty string.
        return field <= int(values.size()) ? values[size_t(field - 1)].toString() : QString();
    };
    PersonValues p;
    p.name = text(f::Name);
    p.homeAddress = text(f::HomeAddress);
    p.mobile = text(f::Mobile);
    p.phs = text(f::Phs);
    p.homePhone = text(f::HomePhone);
    p.employer = text(f::Employer);
    p.position = text(f::Position);
    // Without the birthday field the date stays invalid, which showInPanel takes as none.
    if (f::Birthday <= int(values.size())) p.birthday = values[f::Birthday - 1].toDateTime().date();
    p.hobbies = text(f::Hobbies);
    p.remarks = text(f::Remarks);
    return p;
}

QString birthdayText(const QDateTime& birthday) {
    return birthday.isValid() ? birthday.date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

std::vector<PersonRow> readPersonRows(store::Table& persons) {
    std::vector<PersonRow> rows;
    rows.reserve(size_t(persons.count()));
    // The key is taken before readAll, at the cursor's current record.
    for (persons.first(); !persons.atEnd(); persons.skip()) {
        PersonRow row;
        row.key = persons.key();
        const store::Values values = persons.readAll();
        for (int field = f::Name; field <= f::Remarks; ++field) {
            const QVariant& v = values[size_t(field - 1)];
            // The birthday column shows only the date, empty when none is stored.
            row.texts << (field == f::Birthday ? birthdayText(v.toDateTime()) : v.toString());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<PersonRow> fillPersonList(app::Program& program) {
    // A use of our own closes the table when the rows are read, unless it was
    // open already: somebody else's table stays as it was.
    std::optional<app::TableUse> use;
    // A use is made only when the table is closed, so its destruction closes the table again after
    // the rows are read.
    if (!program.tableIsOpen(store::kPersonFile)) use.emplace(program, store::kPersonFile);
    store::Table persons = program.table(store::kPersonFile);
    return readPersonRows(persons);
}

QStringList personNames(const store::Table& persons) { return persons.readColumn(f::Name); }

std::vector<store::RecordKey> personKeys(const store::Table& persons) {
    std::vector<store::RecordKey> keys;
    const int count = persons.count();
    keys.reserve(std::size_t(count));
    // Record positions count from 1 up to count.
    for (int n = 1; n <= count; ++n) keys.push_back(persons.keyOf(n));
    return keys;
}

store::RecordKey appendPerson(store::Table& persons, const PersonValues& person) {
    persons.append(person.toValues());
    return persons.key();
}

namespace {

// Checks that the stored person still has the name shown, in the same change
// as the write.
store::StoredCheck named(const QString& name) {
    // The name is captured by value, so the check outlives the caller's string.
    return [name](const store::Values& stored) { return stored[f::Name - 1].toString() == name; };
}

}  // namespace

std::optional<PersonValues> readPerson(store::Table& persons, store::RecordKey key, const QString& name) {
    const std::optional<store::Values> values = persons.readKey(key);
    // A missing key and a record renamed since listing are both treated as no person.
    if (!values || (*values)[f::Name - 1].toString() != name) return std::nullopt;
    return PersonValues::fromValues(*values);
}

bool modifyPerson(store::Table& persons, store::RecordKey key, const QString& name,
                  const PersonValues& person) {
    const store::Values values = person.toValues();
    // Only KeyedWrite::Done counts; any other outcome of the keyed write gives false.
    return persons.writeKeyIf(key, named(name), &values) == store::KeyedWrite::Done;
}

bool deletePerson(store::Table& persons, store::RecordKey key, const QString& name) {
    // The same guarded keyed write, given no values.
    return persons.writeKeyIf(key, named(name), nullptr) == store::KeyedWrite::Done;
}

PersonModel& PersonModel::of(app::Program& program) {
    // One model per Program, fetched or made by programPart under this name.
    return app::programPart<PersonModel>(program, "dorvane-person-model");
}

PersonModel::PersonModel(app::Program& program, QObject* parent) : QObject(parent), program_(program) {
    // Other desks' changes (a shared database), announced as this desk's.
    connect(&program_, &app::Program::recordsChangedElsewhere, this,
            [this](const QString& fileName, const std::vector<store::OutsideChange>& changes) {
                // Changes to other files are ignored.
                if (fileName != QLatin1String(store::kPersonFile)) return;
                for (const store::OutsideChange& c : changes) {
                    using Kind = store::OutsideChange::Kind;
                    // Reloaded and Removed are passed on without reading the table; added and
                    // changed records are read for their current name.
                    if (c.kind == Kind::Reloaded) {
                        emit personsReloaded();
                        continue;
                    }
                    if (c.kind == Kind::Removed) {
                        emit personRemoved(c.key);
                        continue;
                    }
                    const std::optional<store::Values> values = table().readKey(c.key);
                    // A record already gone again by the time it is read is skipped.
                    if (!values) continue;
                    const QString name = (*values)[f::Name - 1].toString();
                    if (c.kind == Kind::Added)
                        emit personAdded(c.key, name);
                    else
                        emit personChanged(c.key, name);
                }
            });
}

store::Table PersonModel::table() const { return program_.table(store::kPersonFile); }

store::RecordKey PersonModel::add(const PersonValues& person) {
    // Refuses before touching the table, so nothing is written and nothing is emitted while long
    // work runs.
    program_.refuseDuringWork();
    store::Table persons = table();
    // KeepCursor keeps the table's cursor on the record it was on across the append.
    store::KeepCursor keep(persons);
    const store::RecordKey key = appendPerson(persons, person);
    emit personAdded(key, person.name);
    return key;
}

bool PersonModel::modify(store::RecordKey key, const QString& name, const PersonValues& person) {
    program_.refuseDuringWork();
    store::Table persons = table();
    if (!modifyPerson(persons, key, name, person)) return false;
    emit personChanged(key, person.name);
    return true;
}

bool PersonModel::remove(store::RecordKey key, const QString& name) {
    program_.refuseDuringWork();
    store::Table persons = table();
    store::KeepCursor keep(persons);
    // The position is taken before the delete, while the key still resolves, so KeepCursor can
    // shift the cursor past the removed record.
    const int place = persons.recordOf(key);
    if (!deletePerson(persons, key, name)) return false;
    keep.recordRemoved(place);
    emit personRemoved(key);
    return true;
}

}  // namespace customers
