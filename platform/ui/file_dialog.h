#pragma once
// Every file dialog of the program goes through these two functions.
//
// filter uses the classic form "description(*.a;*.b)", several joined by "|"
// ("图片文件(*.bmp;*.jpg)|所有文件(*.*)"). defaultExtension ("xls", without the
// dot) is added to a saved name that has no extension. Cancel gives "".

#include <QString>

#include <deque>
#include <optional>
#include <vector>

class QWidget;

namespace platform {

QString openFileDialog(const QString& title, const QString& filter, const QString& defaultExtension = {},
                       QWidget* parent = nullptr);
QString saveFileDialog(const QString& title, const QString& filter, const QString& defaultExtension = {},
                       QWidget* parent = nullptr);

// The one extension a Qt filter names ("Excel 工作簿 (*.xlsx)" gives "xlsx");
// empty when it names none or several. A saved name typed without an
// extension takes the extension of the type chosen in the dialog, else
// defaultExtension.
QString filterExtension(const QString& qtFilter);

// The classic filter turned into Qt's form ("图片文件 (*.bmp *.jpg)", ";;"-joined).
QString toQtFilter(const QString& classicFilter);

struct FileDialogRecord {
    bool save = false;
    QString title;
    QString filter;
    QString defaultExtension;
};

// Test seam: while an instance lives, dialogs are recorded instead of shown
// and answered from the script (cancel when the script is empty).
class ScriptedFileDialogs {
public:
    ScriptedFileDialogs();
    ~ScriptedFileDialogs();
    ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
    ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;

    void choose(const QString& path) { answers_.push_back(path); }
    void cancel() { answers_.push_back(std::nullopt); }
    const std::vector<FileDialogRecord>& dialogs() const { return dialogs_; }
    void clear() {
        dialogs_.clear();
        answers_.clear();
    }

    QString play(const FileDialogRecord& r);

private:
    std::vector<FileDialogRecord> dialogs_;
    std::deque<std::optional<QString>> answers_;
    ScriptedFileDialogs* previous_ = nullptr;
};

}  // namespace platform
