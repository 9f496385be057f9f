// .xls in the old binary format (BIFF), through FreeXL: the first sheet.
#include "customers/import/sheet.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <freexl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace customers::import {

// FreeXL is read in a child process of its own: a file that trips a fault
// in the library's memory handling ends that process, never the program, and
// is refused like any damaged file. The child sends what it reads through a
// pipe, one record at a time; the limits and checks of every sheet apply to
// what arrives.
//
//   'I' u32 row, u16 column, i64 value          a whole number
//   'F' u32 row, u16 column, f64 value          a number
//   'T' u32 row, u16 column, u32 size, bytes    UTF-8 text
//   'R' u32 rows, u16 columns                   the first sheet's size (first)
//   'E' u8 which                                FreeXL refused (see kRefusals)
//   'D'                                         the end

namespace {

const QString& damaged() {
    static const QString text = QStringLiteral("这个 .xls 文件无法读取（不是完好的 Excel 97-2003 工作簿）。");
    return text;
}

enum Refusal : unsigned char { CannotOpen, NoSheet, SheetUnreadable, CellUnreadable };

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

int readInChild(const char* path, int fd) {
    Channel out(fd);
    auto refuse = [&out](Refusal r) {
        out.put('E');
        out.put(static_cast<unsigned char>(r));
        out.put('D');
        return 0;
    };
    const void* book = nullptr;
    if (freexl_open(path, &book) != FREEXL_OK) return refuse(CannotOpen);
    unsigned int sheets = 0;
    if (freexl_get_info(book, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        return refuse(NoSheet);
    if (freexl_select_active_worksheet(book, 0) != FREEXL_OK) return refuse(SheetUnreadable);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(book, &rows, &columns) != FREEXL_OK) return refuse(SheetUnreadable);
    out.put('R');
    out.put(quint32(rows));
    out.put(quint16(columns));
    if (columns > kMaxColumns) return refuse(SheetUnreadable);  // the parent tells the columns
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(book, r, c, &v) != FREEXL_OK) {
                out.put('E');
                out.put(static_cast<unsigned char>(CellUnreadable));
                out.put(quint32(r));
                out.put(quint16(c));
                out.put('D');
                return 0;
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
    out.put('D');
    return 0;
}

// --- The parent ------------------------------------------------------------------

QString doubleText(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

// What the child sent, taken apart; anything out of order is a damaged file.
class Records {
public:
    explicit Records(QByteArray bytes) : bytes_(std::move(bytes)) {}
    bool atEnd() const { return at_ >= bytes_.size(); }
    template <typename T>
    T get() {
        T value;
        if (bytes_.size() - at_ < qsizetype(sizeof value)) throw SheetError(damaged());
        std::memcpy(&value, bytes_.constData() + at_, sizeof value);
        at_ += qsizetype(sizeof value);
        return value;
    }
    QByteArray getBytes(quint32 size) {
        if (quint64(bytes_.size() - at_) < size) throw SheetError(damaged());
        const QByteArray b = bytes_.mid(at_, qsizetype(size));
        at_ += qsizetype(size);
        return b;
    }

private:
    QByteArray bytes_;
    qsizetype at_ = 0;
};

// Runs the child and gathers what it sends; a child that does not end well
// (a fault in the library, a signal) is a damaged file.
QByteArray readThroughChild(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw SheetError(damaged());
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw SheetError(damaged());
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::_exit(readInChild(encoded.constData(), fds[1]));
    }
    ::close(fds[1]);
    QByteArray bytes;
    bool tooMuch = false;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // The text of a sheet within the limits is far below this.
        if (bytes.size() + n > 4 * kMaxFileBytes) {
            tooMuch = true;
            ::kill(pid, SIGKILL);
            break;
        }
        bytes.append(buffer, qsizetype(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (tooMuch) throw SheetError(QStringLiteral("这个 .xls 文件的内容超过导入能读的大小。"));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw SheetError(damaged());
    return bytes;
}

}  // namespace

Sheet readBinaryXls(const QString& path) {
    Records in(readThroughChild(path));
    if (in.atEnd()) throw SheetError(damaged());
    Sheet sheet;
    SheetCells cells;
    quint32 row = 0;
    bool sized = false;
    auto endRowsBefore = [&](quint32 next) {
        if (next < row) throw SheetError(damaged());
        if (next == row) return;
        addRow(sheet, int(row) + 1, std::move(cells));
        cells = SheetCells();
        row = next;
    };
    for (;;) {
        const char kind = in.get<char>();
        if (kind == 'D') break;
        if (kind == 'E') {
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
                default:
                    throw SheetError(QStringLiteral("这个 .xls 文件的第一个工作表无法读取。"));
            }
        }
        if (kind == 'R') {
            if (sized) throw SheetError(damaged());
            sized = true;
            in.get<quint32>();
            const quint16 columns = in.get<quint16>();
            if (columns > kMaxColumns)
                throw SheetError(
                    QStringLiteral("这个 .xls 文件的第一个工作表有 %1 列，导入最多读 %2 列的表格。")
                        .arg(columns)
                        .arg(kMaxColumns));
            continue;
        }
        if (!sized || (kind != 'I' && kind != 'F' && kind != 'T')) throw SheetError(damaged());
        const quint32 r = in.get<quint32>();
        const quint16 c = in.get<quint16>();
        if (r >= quint32(std::numeric_limits<int>::max())) throw SheetError(damaged());
        endRowsBefore(r);
        QString text;
        if (kind == 'I')
            text = QString::number(in.get<qint64>());
        else if (kind == 'F')
            text = doubleText(in.get<double>());
        else
            text = QString::fromUtf8(in.getBytes(in.get<quint32>()));
        addCell(cells, int(r) + 1, c, text);
    }
    if (!in.atEnd() || !sized) throw SheetError(damaged());
    addRow(sheet, int(row) + 1, std::move(cells));
    return sheet;
}

}  // namespace customers::import
