// .xls in the old binary format (BIFF), through FreeXL: the first sheet.
#include "customers/import/sheet.h"
#include "customers/import/xls_dates.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace customers::import {

// FreeXL is read in a child process of its own: a file that trips a fault
// in the library's memory handling ends that process, never the program, and
// is refused like any damaged file. The child runs within the limits given
// (processor seconds and address space, set in the child; seconds on the
// clock, kept by the parent, which ends a child past them), and ends with
// the reader. Before the library opens the file, the child looks for date
// cells the library would spend minutes on (xls_dates.h).
//
// The child sends what it reads through a pipe, one record at a time; the
// parent takes the records apart as they come, so the limits and checks of
// every sheet apply before the rest is sent.
//
//   'I' u32 row, u16 column, i64 value          a whole number
//   'F' u32 row, u16 column, f64 value          a number
//   'T' u32 row, u16 column, u32 size, bytes    UTF-8 text
//   'R' u32 rows, u16 columns                   the first sheet's size (first)
//   'E' u8 which, what it names                 refused (see Refusal)
//   'D'                                         the end

namespace {

const QString& damaged() {
    static const QString text = QStringLiteral("这个 .xls 文件无法读取（不是完好的 Excel 97-2003 工作簿）。");
    return text;
}

enum Refusal : unsigned char {
    CannotOpen,
    NoSheet,
    SheetUnreadable,
    CellUnreadable,      // u32 row, u16 column
    ImpossibleDateCell,  // u32 sheet, u32 row, u16 column, f64 days
    OutOfMemory,
};

// The longest text FreeXL gives a cell: 65535 characters of up to four bytes.
constexpr quint32 kMaxTextBytes = 4 * 65535;

// --- The child: FreeXL and write() only, no Qt -------------------------------

class Channel {
public:
    explicit Channel(int fd) : fd_(fd) {}
    ~Channel() { flush(); }
    template <typename T>
    void put(const T& value) {
        putBytes(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void putBytes(const char* data, std::size_t size) {
        while (size > 0) {
            const std::size_t n = std::min(size, sizeof buffer_ - used_);
            std::memcpy(buffer_ + used_, data, n);
            used_ += n;
            data += n;
            size -= n;
            if (used_ == sizeof buffer_) flush();
        }
    }
    void flush() {
        for (std::size_t done = 0; done < used_;) {
            const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ::_exit(3);
            done += std::size_t(n);
        }
        used_ = 0;
    }

private:
    int fd_;
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

// A limit within what the process may have: the one asked for, lowered to
// a hard limit it has already; a soft limit stays below such a hard one, so
// that processor time still ends with SIGXCPU, not SIGKILL.
rlimit within(int resource, rlim_t soft, rlim_t hard) {
    rlimit now{RLIM_INFINITY, RLIM_INFINITY};
    ::getrlimit(resource, &now);
    if (now.rlim_max < hard) {
        hard = now.rlim_max;
        soft = std::min(soft, hard > 1 && soft != hard ? hard - 1 : hard);
    }
    return {std::min(soft, hard), hard};
}

// The child's processor seconds; the reader, which inherits the same limits,
// tells them.
rlimit cpuLimit(const XlsLimits& limits) {
    const rlim_t cpu = rlim_t(std::max(limits.cpuSeconds, 1));
    return within(RLIMIT_CPU, cpu, cpu + 1);
}

// The process's address space now, in bytes; 0 when it cannot be told.
rlim_t addressSpace() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[64] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    return rlim_t(std::strtoull(text, nullptr, 10)) * rlim_t(::sysconf(_SC_PAGESIZE));
}

// The child's limits, first thing in it. It inherits the reader's mappings:
// the memory limit is room beyond them.
void limitChild(const XlsLimits& limits, pid_t reader) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != reader) ::_exit(4);  // the reader ended before the line above
    ::prctl(PR_SET_DUMPABLE, 0);            // no core file of a child stopped for its time
    const rlimit core = within(RLIMIT_CORE, 0, 0);
    ::setrlimit(RLIMIT_CORE, &core);
    const rlimit cpu = cpuLimit(limits);
    ::setrlimit(RLIMIT_CPU, &cpu);
    if (limits.memoryBytes > 0) {
        if (const rlim_t now = addressSpace(); now > 0) {
            const rlimit memory =
                within(RLIMIT_AS, now + rlim_t(limits.memoryBytes), now + rlim_t(limits.memoryBytes));
            ::setrlimit(RLIMIT_AS, &memory);
        }
    }
}

void refuse(Channel& out, Refusal r) {
    out.put('E');
    out.put(static_cast<unsigned char>(r));
}

// The date cells the library would count out day by day; false when the
// file has none (or cannot be looked at, which the library then tells).
bool refuseImpossibleDates(const char* path, Channel& out) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return false;
    }
    const std::size_t size = std::size_t(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return false;
    const std::optional<ImpossibleDate> date =
        firstImpossibleDate(static_cast<const unsigned char*>(map), size);
    ::munmap(map, size);
    if (!date) return false;
    refuse(out, ImpossibleDateCell);
    out.put(quint32(date->sheet));
    out.put(quint32(date->row));
    out.put(quint16(date->column));
    out.put(date->days);
    return true;
}

int readInChild(const char* path, int fd) {
    Channel out(fd);
    const auto end = [&out] {
        out.put('D');
        return 0;
    };
    try {
        if (refuseImpossibleDates(path, out)) return end();
    } catch (const std::bad_alloc&) {
        refuse(out, OutOfMemory);
        return end();
    }
    // A library that ran out of memory says so in errno at most: it may
    // open the file all the same and fail afterwards.
    const void* book = nullptr;
    errno = 0;
    const int opened = freexl_open(path, &book);
    const bool outOfMemory = errno == ENOMEM || opened == FREEXL_INSUFFICIENT_MEMORY;
    const auto fail = [&](Refusal r) {
        refuse(out, outOfMemory ? OutOfMemory : r);
        return end();
    };
    if (opened != FREEXL_OK) return fail(CannotOpen);
    unsigned int sheets = 0;
    if (freexl_get_info(book, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        return fail(NoSheet);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(book, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(book, &rows, &columns) != FREEXL_OK)
        return fail(SheetUnreadable);
    out.put('R');
    out.put(quint32(rows));
    out.put(quint16(columns));
    if (columns > kMaxColumns) return end();  // the parent tells the columns
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(book, r, c, &v) != FREEXL_OK) {
                if (outOfMemory) return fail(OutOfMemory);
                refuse(out, CellUnreadable);
                out.put(quint32(r));
                out.put(quint16(c));
                return end();
            }
            switch (v.type) {
                case FREEXL_CELL_INT:
                    out.put('I');
                    out.put(quint32(r));
                    out.put(quint16(c));
                    out.put(qint64(v.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    out.put('F');
                    out.put(quint32(r));
                    out.put(quint16(c));
                    out.put(v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (v.value.text_value && *v.value.text_value) {
                        const std::size_t size = std::strlen(v.value.text_value);
                        out.put('T');
                        out.put(quint32(r));
                        out.put(quint16(c));
                        out.put(quint32(size));
                        out.putBytes(v.value.text_value, size);
                    }
                    break;
                default:
                    break;
            }
        }
    }
    freexl_close(book);
    return end();
}

// --- The parent ------------------------------------------------------------------

QString doubleText(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

// A record not all there yet.
struct Incomplete {};

// What the child sent and is not taken apart yet.
class Pending {
public:
    void append(const char* data, qsizetype n) { bytes_.append(data, n); }
    // A record starts where the last one ended; rewind() goes back there
    // when it is not whole yet, done() drops it.
    void rewind() { at_ = 0; }
    void done() {
        bytes_.remove(0, at_);
        at_ = 0;
    }
    template <typename T>
    T get() {
        T value;
        if (bytes_.size() - at_ < qsizetype(sizeof value)) throw Incomplete{};
        std::memcpy(&value, bytes_.constData() + at_, sizeof value);
        at_ += qsizetype(sizeof value);
        return value;
    }
    QByteArray getBytes(quint32 size) {
        if (quint64(bytes_.size() - at_) < size) throw Incomplete{};
        const QByteArray b = bytes_.mid(at_, qsizetype(size));
        at_ += qsizetype(size);
        return b;
    }

private:
    QByteArray bytes_;
    qsizetype at_ = 0;
};

// The sheet, made of the child's records as they come; anything out of order
// is a damaged file.
class SheetFromRecords {
public:
    SheetFromRecords(const XlsLimits& limits, const ReadStop* stop) : limits_(limits), stop_(stop) {}

    // Takes the records that are whole; true once the end came.
    bool take(Pending& in) {
        while (!ended_) {
            try {
                takeOne(in);
            } catch (const Incomplete&) {
                in.rewind();
                return false;
            }
            in.done();
        }
        return true;
    }

    Sheet finish() {
        if (!ended_ || !sized_) throw SheetError(damaged());
        addRow(sheet_, int(row_) + 1, std::move(cells_), stop_);
        return std::move(sheet_);
    }

private:
    void takeOne(Pending& in) {
        const char kind = in.get<char>();
        if (kind == 'D') {
            ended_ = true;
            return;
        }
        if (kind == 'E') refused(in);
        if (kind == 'R') {
            if (sized_) throw SheetError(damaged());
            in.get<quint32>();
            const quint16 columns = in.get<quint16>();
            if (columns > kMaxColumns)
                throw SheetError(
                    QStringLiteral("这个 .xls 文件的第一个工作表有 %1 列，导入最多读 %2 列的表格。")
                        .arg(columns)
                        .arg(kMaxColumns));
            sized_ = true;
            return;
        }
        if (!sized_ || (kind != 'I' && kind != 'F' && kind != 'T')) throw SheetError(damaged());
        const quint32 r = in.get<quint32>();
        const quint16 c = in.get<quint16>();
        if (r >= quint32(std::numeric_limits<int>::max()) || r < row_) throw SheetError(damaged());
        QString text;
        if (kind == 'I') {
            text = QString::number(in.get<qint64>());
        } else if (kind == 'F') {
            text = doubleText(in.get<double>());
        } else {
            const quint32 size = in.get<quint32>();
            if (size > kMaxTextBytes) throw SheetError(damaged());
            text = QString::fromUtf8(in.getBytes(size));
        }
        if (r > row_) {
            addRow(sheet_, int(row_) + 1, std::move(cells_), stop_);
            cells_ = SheetCells();
            row_ = r;
        }
        text_.add(text.size(), int(r) + 1);
        addCell(cells_, int(r) + 1, c, text);
    }

    [[noreturn]] void refused(Pending& in) {
        switch (in.get<unsigned char>()) {
            case CannotOpen:
                throw SheetError(damaged());
            case NoSheet:
                throw SheetError(QStringLiteral("这个 .xls 文件里没有工作表。"));
            case CellUnreadable: {
                const quint32 r = in.get<quint32>();
                const quint16 c = in.get<quint16>();
                throw SheetError(
                    QStringLiteral("这个 .xls 文件第%1行第%2列无法读取。").arg(r + 1).arg(c + 1));
            }
            case ImpossibleDateCell: {
                const quint32 sheet = in.get<quint32>();
                const quint32 r = in.get<quint32>();
                const quint16 c = in.get<quint16>();
                const double days = in.get<double>();
                const QString where = sheet == 0 ? QString() : QStringLiteral("第%1个工作表").arg(sheet + 1);
                throw SheetError(
                    QStringLiteral("这个 .xls 文件%1第%2行第%3列按日期显示，里面的数 %4 却不是 1900 年到 "
                                   "9999 年之间的哪一天，导入不读这样的文件。")
                        .arg(where)
                        .arg(r + 1)
                        .arg(c + 1)
                        .arg(doubleText(days)));
            }
            case OutOfMemory:
                if (limits_.memoryBytes <= 0)
                    throw SheetError(QStringLiteral("读这个 .xls 文件要的内存太多，内存不够。"));
                throw SheetError(
                    QStringLiteral(
                        "读这个 .xls 文件要的内存超过了 %1 MB，导入读一个 .xls 文件最多用 %1 MB 内存。")
                        .arg(limits_.memoryBytes / (1024 * 1024)));
            default:
                throw SheetError(QStringLiteral("这个 .xls 文件的第一个工作表无法读取。"));
        }
    }

    const XlsLimits& limits_;
    const ReadStop* stop_;
    Sheet sheet_;
    SheetCells cells_;
    quint32 row_ = 0;
    bool sized_ = false;
    bool ended_ = false;
    TextCount text_;
};

// The child process while the reader waits for it: ended (killed if need be)
// and reaped however the reader leaves.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait(0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits for the child to end (with WNOHANG, not when it has not). Its
    // status, or -1 when it has not ended.
    int wait(int options) {
        int status = 0;
        pid_t r;
        while ((r = ::waitpid(pid_, &status, options)) < 0 && errno == EINTR) {
        }
        if (r == 0) return -1;
        pid_ = 0;
        return status;
    }

private:
    pid_t pid_;
};

QString tooLong(int seconds) {
    return QStringLiteral("这个 .xls 文件读了 %1 秒还没有读完，导入读一个 .xls 文件最多用 %1 秒。")
        .arg(seconds);
}

QString tooMuchWork(int seconds) {
    return QStringLiteral(
               "这个 .xls 文件算了 %1 秒还没有读完，导入读一个 .xls 文件最多用 %1 秒的处理器时间。")
        .arg(seconds);
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Runs the child and makes the sheet of what it sends, within the limits: a
// child past its time is ended and the file refused; one that does not end
// well (a fault in the library, a signal) is a damaged file.
Sheet readThroughChild(const QString& path, const XlsLimits& limits, const ReadStop* stop) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(std::max(limits.seconds, 1));
    const QByteArray encoded = QFile::encodeName(path);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw SheetError(damaged());
    Fd from(fds[0]);
    const pid_t reader = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[1]);
        throw SheetError(damaged());
    }
    if (pid == 0) {
        ::close(fds[0]);
        limitChild(limits, reader);
        ::_exit(readInChild(encoded.constData(), fds[1]));
    }
    ::close(fds[1]);
    Child child(pid);

    Pending pending;
    SheetFromRecords records(limits, stop);
    qint64 received = 0;
    char buffer[1 << 16];
    for (bool open = true; open;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) throw SheetError(tooLong(limits.seconds));
        // A stop is looked at several times a second.
        pollfd p{from.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::min<qint64>(left, stop ? 100 : 1000)));
        if (stop && stop->stopped()) throw ReadStopped();
        if (ready < 0 && errno != EINTR) throw SheetError(damaged());
        if (ready <= 0) continue;
        const ssize_t n = ::read(from.get(), buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            open = false;
            continue;
        }
        // The records of a sheet within the limits are far below this.
        received += n;
        if (received > 4 * kMaxFileBytes)
            throw SheetError(QStringLiteral("这个 .xls 文件的内容超过导入能读的大小。"));
        pending.append(buffer, qsizetype(n));
        records.take(pending);
    }
    // The pipe is closed: the child ends, or is ended at the deadline.
    int status;
    while ((status = child.wait(WNOHANG)) < 0) {
        if (Clock::now() >= deadline) throw SheetError(tooLong(limits.seconds));
        if (stop && stop->stopped()) throw ReadStopped();
        ::usleep(10 * 1000);
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        throw SheetError(tooMuchWork(int(cpuLimit(limits).rlim_cur)));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw SheetError(damaged());
    return records.finish();
}

}  // namespace

Sheet readBinaryXls(const QString& path, const XlsLimits& limits, const ReadStop* stop) {
    return readThroughChild(path, limits, stop);
}

}  // namespace customers::import
