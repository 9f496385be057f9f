#include "platform/ui/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace platform {

namespace {
ScriptedFileDialogs* g_script = nullptr;

QString withExtension(QString path, const QString& ext) {
    if (path.isEmpty() || ext.isEmpty()) return path;
    if (QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + ext;
    return path;
}
}  // namespace

ScriptedFileDialogs::ScriptedFileDialogs() : previous_(g_script) { g_script = this; }
ScriptedFileDialogs::~ScriptedFileDialogs() { g_script = previous_; }

QString ScriptedFileDialogs::play(const FileDialogRecord& r) {
    dialogs_.push_back(r);
    if (answers_.empty()) return {};
    const QString path = answers_.front() ? *answers_.front() : QString();
    answers_.pop_front();
    return path;
}

QString toQtFilter(const QString& classicFilter) {
    QStringList out;
    const QStringList parts = classicFilter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    static const QRegularExpression re(QStringLiteral("^(.*?)\\s*\\(([^)]*)\\)\\s*$"));
    for (int i = 0; i < parts.size(); ++i) {
        const QString part = parts[i];
        auto m = re.match(part);
        if (m.hasMatch()) {
            QString patterns = m.captured(2);
            patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
            out << m.captured(1) + QStringLiteral(" (") + patterns + QLatin1Char(')');
        } else if (i + 1 < parts.size() && parts[i + 1].contains(QLatin1Char('*'))) {
            // "description|*.a;*.b" pairs
            QString patterns = parts[i + 1];
            patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
            out << part + QStringLiteral(" (") + patterns + QLatin1Char(')');
            ++i;
        } else {
            out << part;
        }
    }
    return out.join(QStringLiteral(";;"));
}

QString openFileDialog(const QString& title, const QString& filter, const QString& ext, QWidget* parent) {
    if (g_script) return g_script->play({false, title, filter, ext});
    return QFileDialog::getOpenFileName(parent, title, QString(), toQtFilter(filter));
}

QString saveFileDialog(const QString& title, const QString& filter, const QString& ext, QWidget* parent) {
    if (g_script) return withExtension(g_script->play({true, title, filter, ext}), ext);
    QString selected;
    const QString path =
        QFileDialog::getSaveFileName(parent, title, QString(), toQtFilter(filter), &selected);
    // A name typed without an extension takes the one of the type chosen.
    const QString chosenExt = filterExtension(selected);
    return withExtension(path, chosenExt.isEmpty() ? ext : chosenExt);
}

QString filterExtension(const QString& qtFilter) {
    static const QRegularExpression one(QStringLiteral("\\(\\*\\.([^*?. ()]+)\\)\\s*$"));
    const auto m = one.match(qtFilter);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace platform
