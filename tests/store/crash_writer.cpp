// Helper of the durability test: runs the crash operations on a record file
// and writes the number of each operation to stdout once it has returned. The
// test kills it with SIGKILL somewhere in the run.
//   store_crash_writer <record file> <operations>

#include "crash_ops.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int operations = QByteArray(argv[2]).toInt();
    try {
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
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
