#include "reports/xlsx_export.h"

#include "reports/export_sheet.h"
#include "reports/record_pages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cstdio>

#include <unistd.h>
#include <xlsxwriter.h>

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

bool writeCell(lxw_worksheet* sheet, int row, int column, const QString& text) {
    if (text.isEmpty()) return true;
    const QByteArray utf8 = stored(text).toUtf8();
    return worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), nullptr) ==
           LXW_NO_ERROR;
}

// Writes the workbook at path; false on any failure.
bool writeWorkbook(store::Table& source, const QString& path) {
    const store::Layout layout = source.layout();
    const int records = source.count();
    if (layout.size() > 16384 || records >= 1048576) return false;  // beyond one worksheet
    lxw_workbook_options options = {};
    options.constant_memory = 1;  // rows go to disk as they are written
    const QByteArray tmpDir = QFile::encodeName(QFileInfo(path).absolutePath());
    options.tmpdir = const_cast<char*>(tmpDir.constData());
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!book) return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    bool ok = sheet != nullptr;
    for (std::size_t f = 0; ok && f < layout.size(); ++f) ok = writeCell(sheet, 0, int(f), layout[f].name);
    if (ok) {
        store::KeepCursor keep(source);
        for (int r = 1; ok && r <= records; ++r) {
            source.goTo(r);
            for (std::size_t f = 0; ok && f < layout.size(); ++f)
                ok = writeCell(sheet, r, int(f), cellText(source.read(int(f) + 1), layout[f].type));
        }
    }
    const lxw_error closed = workbook_close(book);  // frees the workbook either way
    return ok && closed == LXW_NO_ERROR;
}

}  // namespace

bool exportXlsx(store::Table source, const QString& outputPath) {
    const QFileInfo target(outputPath);
    if (target.fileName().isEmpty() || target.isDir()) return false;
    QString part;
    {
        // A name of our own beside the output; the workbook is written over it.
        QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                               QStringLiteral(".XXXXXX"));
        reserve.setAutoRemove(false);
        if (!reserve.open()) return false;
        part = reserve.fileName();
    }
    bool ok = false;
    try {
        ok = writeWorkbook(source, part);
    } catch (const store::StoreError&) {
        ok = false;
    }
    if (ok) {
        QFile written(part);
        ok = written.open(QIODevice::ReadWrite) && written.flush();
        if (ok) ok = written.handle() >= 0 && ::fsync(written.handle()) == 0;
        written.close();
    }
    if (ok)
        ok = std::rename(QFile::encodeName(part).constData(),
                         QFile::encodeName(target.absoluteFilePath()).constData()) == 0;
    if (!ok) QFile::remove(part);
    return ok;
}

bool exportXlsxFile(const QString& sourcePath, const QString& outputPath) {
    try {
        store::RecordStore own;
        return exportXlsx(own.open(sourcePath), outputPath);
    } catch (const store::StoreError&) {
        return false;
    }
}

}  // namespace reports
