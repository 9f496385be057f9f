// Changes that cannot be written, because the file-size limit is reached (as
// on a full disk) or because the files are write-protected, fail with a
// StoreError, leave every file of the folder as it was, and leave the store's
// record map agreeing with the file: the same handle, once writing works
// again, goes on as if the failed call had never been made. (Write-protected
// means the files and their folder: no journal or copy can be made either.)
//
// Each case runs in a child process, which lowers its own file-size limit
// (SIGXFSZ ignored, so a write past the limit fails with EFBIG instead of
// killing the process) or gives up root to meet the write protection.

#include "crash_ops.h"
#include "print_values.h"
#include "tests/store/file_checks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using store::RecordStore;
using store::StoreError;
using store::Table;
using store::Values;
using storetest::snapshot;

struct Record {
    Values values;
    bool deleted = false;
    bool operator==(const Record&) const = default;
};
using Records = std::vector<Record>;

Records readThrough(Table& t) {
    Records out;
    for (t.first(); !t.atEnd(); t.skip()) out.push_back({t.readAll(), t.isDeleted()});
    return out;
}

Records readFile(const QString& path) {
    RecordStore db;
    Table t = db.open(path);
    return readThrough(t);
}

Records plain(const std::vector<Values>& values) {
    Records out;
    for (const Values& v : values) out.push_back({v, false});
    return out;
}

// The folder every case starts from: 40 records with byte arrays, records 3
// and 7 marked deleted.
Records startRecords() {
    Records r = plain(crashops::stateAfter(60));
    r[2].deleted = r[6].deleted = true;
    return r;
}

void makeStart(const QString& path) {
    RecordStore db;
    Table t = db.open(path, crashops::layout());
    std::vector<Values> values;
    for (const Record& r : startRecords()) values.push_back(r.values);
    t.appendAll(values);
    for (int n : {3, 7}) {
        t.goTo(n);
        t.markDeleted();
    }
}

Values big(int seq) {
    Values v = crashops::record(seq, 9000 + seq);
    v[2] = QByteArray(60000, char('a' + seq % 26));
    return v;
}

struct Change {
    const char* name;
    // Runs on the table of the record file `path`; the copy writes beside it.
    void (*run)(Table& t, const QString& path);
    // The records of the file once the change has been made.
    Records (*after)();
    // Whether the change makes the files grow by far more than a page or two.
    bool grows;
};

QString copyTarget(const QString& path) {
    return QFileInfo(path).absolutePath() + QStringLiteral("/copy.edb");
}

const Change kChanges[] = {
    {"Append",
     [](Table& t, const QString&) {
         std::vector<Values> more;
         for (int seq = 100; seq < 130; ++seq) more.push_back(big(seq));
         t.appendAll(more);
     },
     [] {
         Records r = startRecords();
         for (int seq = 100; seq < 130; ++seq) r.push_back({big(seq), false});
         return r;
     },
     true},
    {"Modify",
     [](Table& t, const QString&) {
         t.goTo(5);
         t.modify(big(5));
     },
     [] {
         Records r = startRecords();
         r[4].values = big(5);
         return r;
     },
     true},
    {"MarkDeleted",
     [](Table& t, const QString&) {
         t.goTo(11);
         t.markDeleted();
     },
     [] {
         Records r = startRecords();
         r[10].deleted = true;
         return r;
     },
     false},
    {"Purge", [](Table& t, const QString&) { t.purge(); },
     [] {
         Records r = startRecords();
         r.erase(r.begin() + 6);
         r.erase(r.begin() + 2);
         return r;
     },
     false},
    {"Clear", [](Table& t, const QString&) { t.clear(); }, [] { return Records(); }, false},
    {"CopyOut", [](Table& t, const QString& path) { t.copyOut(copyTarget(path)); },
     [] { return startRecords(); }, false},
};

enum class Block { TightLimit, GrowthLimit, WriteProtected };

struct FailureCase {
    const char* name;
    Block block;
    Change change;
};

std::vector<FailureCase> failureCases() {
    std::vector<FailureCase> out;
    for (const Change& c : kChanges) {
        out.push_back({"TightLimit", Block::TightLimit, c});
        if (c.grows) out.push_back({"GrowthLimit", Block::GrowthLimit, c});
        out.push_back({"WriteProtected", Block::WriteProtected, c});
    }
    return out;
}

// What a child found wrong, one line each; empty when everything held.
struct Findings {
    std::string text;
    void add(const std::string& line) { text += line + '\n'; }
    void expectEqual(const Records& found, const Records& wanted, const std::string& what) {
        if (found == wanted) return;
        add(what + ": " + std::to_string(found.size()) + " records, wanted " + std::to_string(wanted.size()) +
            (found.size() == wanted.size() ? " (values differ)" : ""));
    }
};

// Runs body in a child process and returns its findings, or what killed it.
std::string inChild(const std::function<void(Findings&)>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        Findings findings;
        try {
            body(findings);
        } catch (const std::exception& e) {
            findings.add(std::string("unexpected exception: ") + e.what());
        }
        const char* p = findings.text.data();
        std::size_t left = findings.text.size();
        while (left > 0) {
            const ssize_t n = ::write(pipeFds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out += "child ended abnormally, status " + std::to_string(status);
    return out;
}

qint64 largestFile(const QString& folder) {
    qint64 largest = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        largest = std::max(largest, f.size());
    return largest;
}

void setFileLimit(rlim_t soft) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = soft;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

class WriteFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WriteFailureTest, FailsWithStoreErrorAndTheFileAndTheMapStayAsTheyWere) {
    const FailureCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    const QString path = folder + QStringLiteral("/t.edb");
    makeStart(path);
    const auto before = snapshot(folder);

    const bool root = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (c.block == Block::WriteProtected) {
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            const QByteArray file = QFile::encodeName(folder + QLatin1Char('/') + name);
            if (root) ASSERT_EQ(::chown(file.constData(), kNobody, kNobody), 0);
            ASSERT_EQ(::chmod(file.constData(), 0400), 0);
        }
        if (root) ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
    }
    const rlim_t limit = c.block == Block::TightLimit ? 4096 : rlim_t(largestFile(folder) + 8192);

    const std::string found = inChild([&](Findings& f) {
        if (c.block == Block::WriteProtected) {
            if (root && ::setresuid(kNobody, kNobody, kNobody) != 0) return f.add("cannot give up root");
        } else {
            std::signal(SIGXFSZ, SIG_IGN);
        }
        RecordStore db;
        Table t;
        if (c.block == Block::WriteProtected) {
            try {
                t = db.open(path);
            } catch (const StoreError&) {
                return;  // refusing a write-protected file at once is as good
            }
        } else {
            t = db.open(path);
            setFileLimit(limit);
        }
        try {
            c.change.run(t, path);
            return f.add("the change was made past the block");
        } catch (const StoreError&) {
        }
        f.expectEqual(readThrough(t), startRecords(), "the handle after the failure");
        if (c.block == Block::WriteProtected) return;
        f.expectEqual(readFile(path), startRecords(), "the file after the failure");

        // Writing works again: the same handle makes the change in full.
        setFileLimit(RLIM_INFINITY);
        c.change.run(t, path);
        const QString changed = std::string(c.change.name) == "CopyOut" ? copyTarget(path) : path;
        if (changed == path) f.expectEqual(readThrough(t), c.change.after(), "the handle after the retry");
        f.expectEqual(readFile(changed), c.change.after(), "the file after the retry");
    });
    EXPECT_EQ(found, "");

    if (c.block == Block::WriteProtected) {
        // Nothing was written: the folder is exactly as it was.
        EXPECT_TRUE(snapshot(folder) == before);
        EXPECT_FALSE(QFile::exists(copyTarget(path)));
    }
    // The files open in this process too and pass SQLite's own check.
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    ::chmod(QFile::encodeName(path).constData(), 0600);
    ::chmod(QFile::encodeName(store::companionPath(path)).constData(), 0600);
    EXPECT_EQ(storetest::integrityCheck(path), QStringLiteral("ok"));
    EXPECT_EQ(storetest::integrityCheck(store::companionPath(path)), QStringLiteral("ok"));
    EXPECT_TRUE(
        QDir(folder)
            .entryList({QStringLiteral("*.dvtmp"), QStringLiteral("*.dvnew"), QStringLiteral("*-journal")},
                       QDir::Files | QDir::Hidden)
            .isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteFailureTest, ::testing::ValuesIn(failureCases()), [](const auto& info) {
    return std::string(info.param.change.name) + info.param.name;
});

}  // namespace
