#include "reports/export_action.h"

#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "reports/export_sheet.h"
#include "reports/xlsx_export.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace reports {

WindowExportProgress::WindowExportProgress(QWidget* parent) : parent_(parent) {
    started_.start();
    lastEvents_.start();
}

WindowExportProgress::~WindowExportProgress() {
    delete dialog_;  // gone already if its parent went first
}

bool WindowExportProgress::advance(int done, int total) {
    if (lastEvents_.elapsed() < kEventPeriodMs) return true;
    lastEvents_.restart();
    if (!dialog_ && started_.elapsed() >= kDialogAfterMs && done < total) {
        dialog_ = new QProgressDialog(QStringLiteral("正在另存为Excel……"), QStringLiteral("取消"), 0, total,
                                      parent_);
        dialog_->setWindowTitle(QStringLiteral("另存为Excel"));
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setMinimumDuration(0);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->show();
    }
    if (!dialog_) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    }
    dialog_->setValue(done);
    QCoreApplication::processEvents();
    return !dialog_->wasCanceled();
}

ExportMessages exportMessages() {
    return {QStringLiteral("另存Excel成功！"), QStringLiteral("另存Excel失败！")};
}

ExportMessages saveAsMessages() {
    return {QStringLiteral("另存为Excel成功！"), QStringLiteral("另存为Excel失败！")};
}

QString spreadsheetPath(const QString& chosen) {
    if (chosen.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)) return chosen;
    return chosen + QStringLiteral(".xls");
}

QString exportFilter() { return QStringLiteral("Microsoft Excel(*.xls)|Excel 工作簿(*.xlsx)"); }

bool isWorkbookName(const QString& chosen) {
    return chosen.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
}

ExportEnd exportToSpreadsheet(app::Program& program, QWidget* parent, const char* sourceFile, bool closeFirst,
                              const ExportMessages& messages) {
    if (closeFirst) {
        // Closed unless a window still uses it (a table closes with its last use).
        program.holdTable(sourceFile);
        program.releaseTable(sourceFile);
    }
    const QString chosen =
        platform::saveFileDialog(QStringLiteral("请输入欲保存的文件名"), exportFilter(), QString(), parent);
    if (chosen.isEmpty()) return ExportEnd::Cancelled;
    const QString source = program.dataFile(QLatin1String(sourceFile));
    // No table closes and nothing else writes while the file is read (the
    // progress dialog holds off the input, and lets nothing through before
    // it shows).
    const app::LongWork work(program, QStringLiteral("另存为Excel"));
    bool written = false;
    if (isWorkbookName(chosen)) {
        written = exportXlsxFile(source, chosen);
    } else {
        WindowExportProgress progress(parent);
        const ExportResult r = writeSpreadsheet(source, spreadsheetPath(chosen), {}, &progress);
        if (r.status == ExportStatus::Stopped) return ExportEnd::Cancelled;
        written = r.ok();
    }
    if (written) {
        platform::messageBox(messages.success, platform::box::Ok, QStringLiteral("成功提示"), parent);
        return ExportEnd::Written;
    }
    platform::messageBox(messages.failure, platform::box::Ok, QStringLiteral("失败提示"), parent);
    return ExportEnd::Failed;
}

}  // namespace reports
