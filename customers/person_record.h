#pragma once
// Persons in charge (the person table, bcxx.edb): one person's ten values,
// reading and writing them by record key, and the rows of the person list.

#include "store/record_store.h"

#include <QDate>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace app {
class Program;
}

namespace customers {

// What the entry panel of the person page holds: the nine boxes and the
// date box, in field order. Also what a single person print is given.
struct PersonValues {
    QString name;         // 1 姓名
    QString homeAddress;  // 2 家庭住址
    QString mobile;       // 3 联系手机
    QString phs;          // 4 小(大)灵通
    QString homePhone;    // 5 家庭电话
    QString employer;     // 6 工作单位
    QString position;     // 7 所任何职
    QDate birthday;       // 8 生日 (a date; stored with time of day zero)
    QString hobbies;      // 9 个人爱好
    QString remarks;      // 10 备注

    // Name, home address and mobile are all given.
    bool complete() const { return !name.isEmpty() && !homeAddress.isEmpty() && !mobile.isEmpty(); }
    // The ten field values as stored.
    store::Values toValues() const;
    static PersonValues fromValues(const store::Values& values);
    friend bool operator==(const PersonValues&, const PersonValues&) = default;
};

// A birthday as the person list shows it ("1970-05-01"); empty for none.
QString birthdayText(const QDateTime& birthday);

// One row of the person list: the record it shows and its ten column texts.
struct PersonRow {
    store::RecordKey key = 0;
    QStringList texts;
};

// Every person record in record order.
std::vector<PersonRow> readPersonRows(store::Table& persons);

// The rows of the person list, read from the person table. The table is
// closed afterwards when this opened it; a table open before stays open.
std::vector<PersonRow> fillPersonList(app::Program& program);

// The names (field 1) of every person record, in record order.
QStringList personNames(const store::Table& persons);

// The key of every person record, in record order (beside personNames).
std::vector<store::RecordKey> personKeys(const store::Table& persons);

// Appends a person; returns its key.
store::RecordKey appendPerson(store::Table& persons, const PersonValues& person);

// The acts on one person go to the record with `key` only while it is there
// and still carries `name` (the name it was listed with); otherwise they do
// nothing. Other records coming and going do not matter.
std::optional<PersonValues> readPerson(store::Table& persons, store::RecordKey key, const QString& name);
bool modifyPerson(store::Table& persons, store::RecordKey key, const QString& name,
                  const PersonValues& person);
bool deletePerson(store::Table& persons, store::RecordKey key, const QString& name);

// The persons as the windows change them: the acts above, announced, so
// that every window listing persons follows whoever made the change. One
// model per Program (PersonModel::of). Store failures are thrown; while long
// work runs the changes refuse with app::WorkRunning.
class PersonModel : public QObject {
    Q_OBJECT
public:
    static PersonModel& of(app::Program& program);
    explicit PersonModel(app::Program& program, QObject* parent = nullptr);

    store::RecordKey add(const PersonValues& person);
    bool modify(store::RecordKey key, const QString& name, const PersonValues& person);
    bool remove(store::RecordKey key, const QString& name);

signals:
    void personAdded(store::RecordKey key, const QString& name);
    void personChanged(store::RecordKey key, const QString& name);  // the name it has now
    void personRemoved(store::RecordKey key);
    // Other desks changed the persons so much that the list is read again.
    void personsReloaded();

private:
    store::Table table() const;
    app::Program& program_;
};

}  // namespace customers

Q_DECLARE_METATYPE(customers::PersonValues)
