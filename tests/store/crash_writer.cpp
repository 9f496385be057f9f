// Helper of the durability tests. Two runs:
//
//   store_crash_writer <record file> <operations>
//     runs the crash operations on a record file and writes the number of
//     each operation to stdout once it has returned. The test kills it with
//     SIGKILL somewhere in the run.
//
//   store_crash_writer remove <purge|clear> <record file> <stop>
//     makes the file of crashops::removal, then purges or clears it. With a
//     stop n > 0 the writer kills itself with SIGKILL just before the n-th
//     write or sync of a file during that removal; it writes "done <calls>"
//     when the removal finished, <calls> being the writes and syncs it made.
//
//   store_crash_writer syncs <record file>
//     makes the record file (text and byte arrays), then appends one record
//     and writes the name of every file synced during the append, one line
//     each, in order.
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
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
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

// The same for every write and sync SQLite makes (its own calls come here
// as well, since the program's definitions take the place of the C
// library's for the shared SQLite library too). Counting only once armed.
namespace {

bool g_fileCallsArmed = false;
long g_fileCalls = 0;
long g_fileCallStop = 0;

bool g_listSyncs = false;

void fileCall() {
    if (!g_fileCallsArmed) return;
    if (++g_fileCalls == g_fileCallStop) ::kill(::getpid(), SIGKILL);
}

void synced(int fd) {
    if (!g_fileCallsArmed || !g_listSyncs) return;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return;
    target[n] = '\0';
    const char* name = std::strrchr(target, '/');
    std::printf("%s\n", name ? name + 1 : target);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    fileCall();
    return ::syscall(SYS_write, fd, data, size);
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    fileCall();
    return ::syscall(SYS_pwrite64, fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    fileCall();
    return ::syscall(SYS_pwrite64, fd, data, size, offset);
}

extern "C" int fsync(int fd) {
    fileCall();
    synced(fd);
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    fileCall();
    synced(fd);
    return int(::syscall(SYS_fdatasync, fd));
}

namespace {

void writeFile(const QString& path, const std::vector<store::Values>& records) {
    store::RecordStore db;
    db.open(path, crashops::layout()).appendAll(records);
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

int remove(const QString& how, const QString& path, long stopAt) {
    store::RecordStore db;
    store::Table t = db.open(path, crashops::layout());
    t.appendAll(crashops::removal::before());
    for (int n : crashops::removal::kMarked) {
        t.goTo(n);
        t.markDeleted();
    }
    g_fileCallStop = stopAt;
    g_fileCallsArmed = true;
    if (how == QLatin1String("purge"))
        t.purge();
    else if (how == QLatin1String("clear"))
        t.clear();
    else
        return 2;
    g_fileCallsArmed = false;
    std::printf("done %ld\n", g_fileCalls);
    std::fflush(stdout);
    return 0;
}

int syncs(const QString& path) {
    store::RecordStore db;
    store::Table t = db.open(path, crashops::layout());
    t.appendAll(crashops::stateAfter(10));
    g_listSyncs = true;
    g_fileCallsArmed = true;
    t.append(crashops::record(99, 99));
    g_fileCallsArmed = false;
    std::fflush(stdout);
    return 0;
}

int operations(const QString& path, int operations) {
    store::RecordStore db;
    store::Table t = db.open(path, crashops::layout());
    int records = t.count();
    for (int k = 1; k <= operations; ++k) {
        const crashops::Op op = crashops::opAt(k, records);
        if (op.append) {
            t.append(crashops::record(op.record, k));
            ++records;
        } else {
            t.goTo(op.record);
            t.modify(crashops::record(op.record, k));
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
        if (argc == 3 && QByteArray(argv[1]) == "syncs") return syncs(QString::fromLocal8Bit(argv[2]));
        if (argc == 5 && QByteArray(argv[1]) == "remove")
            return remove(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QByteArray(argv[4]).toLong());
        if (argc == 5 && QByteArray(argv[1]) == "replace")
            return replace(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QByteArray(argv[4]).toInt());
        if (argc == 3) return operations(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]).toInt());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}
