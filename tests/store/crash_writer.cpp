// Helper of the durability tests. Two runs:
//
//   store_crash_writer <record file> <operations>
//     runs the crash operations on a record file and writes the number of
//     each operation to stdout once it has returned. The test kills it with
//     SIGKILL somewhere in the run.
//
//   store_crash_writer replace <copy|copy-text|create|loop> <folder> <stop>
//     makes <folder>/t.edb with the crash records (see crashops::replace),
//     then replaces it: by a copy out of <folder>/s.edb (all fields, or the
//     text fields only), by an empty file of the same layout, or (loop) by
//     copies of the two sets in turn until killed, writing the number of
//     each finished copy to stdout. With a stop n > 0 the writer kills
//     itself with SIGKILL just before the n-th rename of the replacement, so
//     the test can stop it between any two of its steps.

#include "crash_ops.h"
#include "store/record_file.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

int g_renames = 0;
int g_stopAt = 0;

}  // namespace

// Every rename the record store makes in this program comes here first
// (the program's own definition takes the place of the C library's).
extern "C" int rename(const char* from, const char* to) noexcept {
    if (g_stopAt > 0 && ++g_renames == g_stopAt) ::kill(::getpid(), SIGKILL);
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

void writeFile(const QString& path, const std::vector<store::Values>& records) {
    store::RecordStore db;
    db.open(path, crashops::layout());
    db.appendAll(records);
}

int replace(const QString& how, const QString& folder, int stopAt) {
    const QString target = folder + QStringLiteral("/t.edb");
    const QString source = folder + QStringLiteral("/s.edb");
    writeFile(target, crashops::replace::before());
    if (how == QLatin1String("create")) {
        g_stopAt = stopAt;
        store::RecordFile::create(target, crashops::layout());
        return 0;
    }
    writeFile(source, crashops::replace::after());
    store::RecordStore db;
    store::Table s = db.open(source);
    if (how == QLatin1String("copy") || how == QLatin1String("copy-text")) {
        g_stopAt = stopAt;
        s.copyOut(target, {}, how == QLatin1String("copy") ? QStringList() : crashops::replace::textFields());
        return 0;
    }
    if (how != QLatin1String("loop")) return 2;
    // The copies alternate: the source, then the target's first records.
    writeFile(folder + QStringLiteral("/b.edb"), crashops::replace::before());
    store::Table b = db.open(folder + QStringLiteral("/b.edb"));
    for (int k = 1;; ++k) {
        (k % 2 ? s : b).copyOut(target);
        std::printf("%d\n", k);
        std::fflush(stdout);
    }
}

int operations(const QString& path, int operations) {
    store::RecordStore db;
    db.open(path, crashops::layout());
    int records = db.count();
    for (int k = 1; k <= operations; ++k) {
        const crashops::Op op = crashops::opAt(k, records);
        if (op.append) {
            db.append(crashops::record(op.record, k));
            ++records;
        } else {
            db.goTo(op.record);
            db.modify(crashops::record(op.record, k));
        }
        std::printf("%d\n", k);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        if (argc == 5 && QByteArray(argv[1]) == "replace")
            return replace(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt());
        if (argc == 3) return operations(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]).toInt());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}
