#include "reports/xlsx_export.h"

#include "platform/core/durable_file.h"
#include "reports/record_pages.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

namespace reports {

namespace {

// The text a cell shows for a field value.
QString cellText(const QVariant& value, store::FieldType type) {
    if (type == store::FieldType::Bytes) return photoCellText(value.toByteArray().size());
    return RecordPages::textOf(value, type);
}

// A text as a sheet stores it. libxlsxwriter writes a control character as
// "_xHHHH_"; a text that already holds such a sequence gets its underscore
// written "_x005F_", so a reader takes it as the text it is.
QString stored(const QString& text) {
    if (!text.contains(QLatin1String("_x"))) return text;
    static const QRegularExpression escapeLike(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    QString out = text;
    return out.replace(escapeLike, QStringLiteral("_x005F_"));
}

ExportResult failed(ExportStatus status, QString detail) {
    ExportResult r;
    r.status = status;
    r.detail = std::move(detail);
    return r;
}

// libxlsxwriter does not check every write it makes (its temporary parts and
// the archive): on a full disk it can report a workbook cut short as written.
// So a workbook counts as written only when it reads back whole: every part
// of the archive unpacks and matches its checksum, and the worksheet holds
// every cell written and ends as a worksheet ends. False with *why otherwise.
bool readsBackWhole(const QString& path, qint64 cells, QString* why) {
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        *why = QStringLiteral("the workbook written is not whole (%1)").arg(zip_error_strerror(&e));
        zip_error_fini(&e);
        return false;
    }
    static constexpr char kSheet[] = "xl/worksheets/sheet1.xml";
    static constexpr QByteArrayView kCell("<c ");
    static constexpr QByteArrayView kSheetEnd("</worksheet>");
    bool whole = true;
    bool sawSheet = false;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    const zip_int64_t entries = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; whole && i < entries; ++i) {
        zip_file_t* part = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!part) {
            whole = false;
            break;
        }
        const bool isSheet = qstrcmp(zip_get_name(zip, zip_uint64_t(i), 0), kSheet) == 0;
        sawSheet |= isSheet;
        qint64 found = 0;
        QByteArray carry;  // the end of the last chunk, for a tag across two
        zip_int64_t n = 0;
        while ((n = zip_fread(part, chunk.data(), zip_uint64_t(chunk.size()))) > 0) {
            if (!isSheet) continue;
            const QByteArray text = carry + QByteArray::fromRawData(chunk.constData(), qsizetype(n));
            for (qsizetype at = text.indexOf(kCell); at >= 0; at = text.indexOf(kCell, at + 1))
                if (at + kCell.size() > carry.size()) ++found;
            carry = text.right(kSheetEnd.size() + 8);
        }
        if (n < 0) whole = false;  // a checksum or a read that failed
        if (isSheet && (found != cells || !carry.trimmed().endsWith(kSheetEnd))) whole = false;
        zip_fclose(part);
    }
    zip_discard(zip);
    if (whole && sawSheet) return true;
    *why = QStringLiteral("the workbook written is not whole");
    return false;
}

// Why a file came out short: most often the disk is full, and stays so for a
// moment. A few more bytes are tried at its end, and the system's answer is
// the reason; empty when they fit.
QString whyShort(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return platform::systemErrorText(errno);
    const QByteArray probe(256 * 1024, '\0');
    int code = 0;
    for (int i = 0; i < 4 && code == 0; ++i)
        if (::write(fd, probe.constData(), std::size_t(probe.size())) < 0) code = errno;
    if (code == 0 && ::fsync(fd) != 0) code = errno;
    ::close(fd);
    return code == 0 ? QString() : platform::systemErrorText(code);
}

// One worksheet being written to path.
class Workbook {
public:
    explicit Workbook(const QString& path) {
        lxw_workbook_options options = {};
        options.constant_memory = 1;  // rows go to disk as they are written
        tmpDir_ = QFile::encodeName(QFileInfo(path).absolutePath());
        options.tmpdir = tmpDir_.data();
        book_ = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!book_) return;
        sheet_ = workbook_add_worksheet(book_, "Sheet1");
        // The text number format: a spreadsheet takes the cell as text, also
        // when it is edited.
        text_ = workbook_add_format(book_);
        if (text_) format_set_num_format(text_, "@");
    }
    ~Workbook() {
        if (book_) workbook_close(book_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    bool ready() const { return book_ && sheet_ && text_; }
    // False, with error(), when the cell cannot be written.
    bool write(int row, int column, const QString& text) {
        if (text.isEmpty()) return true;
        const QByteArray utf8 = stored(text).toUtf8();
        const lxw_error e =
            worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(column), utf8.constData(), text_);
        if (e == LXW_NO_ERROR) {
            ++cells_;
            return true;
        }
        error_ = QStringLiteral("row %1, column %2: %3").arg(row + 1).arg(column + 1).arg(lxw_strerror(e));
        return false;
    }
    // Writes the workbook out and frees it; false, with error(), on failure.
    bool close() {
        errno = 0;
        const lxw_error e = workbook_close(book_);
        const int code = errno;
        book_ = nullptr;
        if (e == LXW_NO_ERROR) return true;
        // A full disk shows through the system's error of the failed write.
        error_ = code != 0 ? QStringLiteral("%1 (%2)").arg(platform::systemErrorText(code), lxw_strerror(e))
                           : QString::fromUtf8(lxw_strerror(e));
        return false;
    }
    const QString& error() const { return error_; }
    // The cells written so far (empty texts write none).
    qint64 cells() const { return cells_; }

private:
    qint64 cells_ = 0;
    QByteArray tmpDir_;
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* text_ = nullptr;
    QString error_;
};

// Writes the chosen fields of source as a workbook at outputPath; a store
// failure is thrown.
ExportResult writeTableOrThrow(store::Table& source, const std::vector<int>& fields,
                               const QString& outputPath) {
    const store::Layout layout = source.layout();
    const int records = source.count();
    if (fields.size() > 16384 || records >= 1048576)
        return failed(ExportStatus::WriteFailed,
                      QStringLiteral("%1: more rows or columns than a worksheet holds").arg(outputPath));
    platform::DurableFile file(outputPath);
    if (!file.open()) return failed(ExportStatus::WriteFailed, file.error());
    const QString writing = outputPath + QStringLiteral(": ");
    {
        Workbook book(file.temporaryPath());
        if (!book.ready())
            return failed(ExportStatus::WriteFailed, writing + QStringLiteral("cannot start the workbook"));
        for (std::size_t k = 0; k < fields.size(); ++k)
            if (!book.write(0, int(k), layout[std::size_t(fields[k] - 1)].name))
                return failed(ExportStatus::WriteFailed, writing + book.error());
        bool written = true;
        source.walk([&](int r, const store::Values& values) {
            for (std::size_t k = 0; written && k < fields.size(); ++k) {
                const int f = fields[k];
                written = book.write(r, int(k),
                                     cellText(values[std::size_t(f - 1)], layout[std::size_t(f - 1)].type));
            }
            return written;
        });
        if (!written) return failed(ExportStatus::WriteFailed, writing + book.error());
        if (!book.close()) return failed(ExportStatus::WriteFailed, writing + book.error());
        if (QString why; !readsBackWhole(file.temporaryPath(), book.cells(), &why)) {
            const QString reason = whyShort(file.temporaryPath());
            return failed(ExportStatus::WriteFailed,
                          writing + (reason.isEmpty() ? why : QStringLiteral("%1 (%2)").arg(reason, why)));
        }
    }
    if (!file.commit()) return failed(ExportStatus::WriteFailed, file.error());
    ExportResult done;
    done.records = records;
    return done;
}

ExportResult writeTable(store::Table& source, const QStringList& fieldNames, const QString& sourcePath,
                        const QString& outputPath) {
    try {
        std::vector<int> fields;
        if (const ExportResult chosen = chooseFields(source.layout(), fieldNames, sourcePath, &fields);
            !chosen.ok())
            return chosen;
        return writeTableOrThrow(source, fields, outputPath);
    } catch (const store::StoreError& e) {
        // Any temporary file is gone with the objects that held it.
        return failed(ExportStatus::SourceUnavailable, QString::fromStdString(e.what()));
    }
}

}  // namespace

bool exportXlsx(store::Table source, const QString& outputPath) {
    return writeTable(source, {}, QString(), outputPath).ok();
}

bool exportXlsxFile(const QString& sourcePath, const QString& outputPath) {
    return writeWorkbook(sourcePath, outputPath).ok();
}

ExportResult writeWorkbook(const QString& sourcePath, const QString& outputPath,
                           const QStringList& fieldNames) {
    // The source first: a file that cannot be read leaves nothing behind.
    store::RecordStore own;
    store::Table table;
    try {
        table = own.open(sourcePath);
    } catch (const store::StoreError& e) {
        return failed(ExportStatus::SourceUnavailable, QString::fromStdString(e.what()));
    }
    return writeTable(table, fieldNames, sourcePath, outputPath);
}

}  // namespace reports
