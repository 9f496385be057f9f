// Customer saves through the real main window on a disk that is full (the
// program runs under a file-size limit far below its files' sizes): each save
// is told as one clear message, nothing committed before is lost, and the
// files open afterwards exactly as they were.
#include "store/record_store.h"
#include "store/tables.h"
#include "tests/support/run_dir.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FullDiskSave, EachSaveIsToldOnceAndTheFilesStayAsTheyWere) {
    testsupport::TempRunDir run;
    {
        store::RecordStore db;
        store::Table regions = db.open(run.data(QLatin1String(store::kRegionFile)), store::regionLayout());
        regions.append({QStringLiteral("华北"), QString(), QStringLiteral("一级子项"), QString()});
        regions.append(
            {QStringLiteral("北京"), QString(), QStringLiteral("二级子项"), QStringLiteral("华北")});
        store::Table customers =
            db.open(run.data(QLatin1String(store::kCustomerFile)), store::customerLayout());
        for (int i = 1; i <= 200; ++i) {
            store::Values v(store::customer::kFieldCount, QString());
            v[store::customer::Name - 1] = QStringLiteral("老客户%1").arg(i);
            v[store::customer::Region - 1] = QStringLiteral("北京");
            v[store::customer::Photo - 1] = QByteArray(1500, char(i));
            customers.append(v);
        }
    }
    QFile settings(run.data(QLatin1String(store::kSettingsFile)));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[jbxx]\r\ngsmc=x\r\ngsdz=x\r\ngsdh1=x\r\nlxr=x\r\n");
    settings.close();
    const QStringList files = {QLatin1String(store::kCustomerFile), QStringLiteral("khb.edt"),
                               QLatin1String(store::kRegionFile)};
    std::map<QString, QByteArray> before;
    for (const QString& f : files) before[f] = readAll(run.data(f));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(APP_SAVE_RUN),
                  {run.runDir(), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4096")});
    ASSERT_TRUE(program.waitForFinished(60000));
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // Standard error carries Qt's own notes too; the boxes are the lines marked so.
    const QStringList boxes = QString::fromUtf8(program.readAllStandardError())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                  .filter(QRegularExpression(QStringLiteral("^box: ")));
    ASSERT_EQ(boxes.size(), 3) << boxes.join(QLatin1Char('\n')).toStdString();
    for (const QString& box : boxes)
        EXPECT_TRUE(box.startsWith(QStringLiteral("box: 数据文件读写失败"))) << box.toStdString();

    for (const QString& f : files) EXPECT_EQ(readAll(run.data(f)), before[f]) << f.toStdString();
    store::RecordStore db;
    store::Table customers = db.open(run.data(QLatin1String(store::kCustomerFile)));
    EXPECT_EQ(customers.count(), 200);
}

}  // namespace
