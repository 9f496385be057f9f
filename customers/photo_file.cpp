#include "customers/photo_file.h"

#include "platform/ui/file_dialog.h"

#include <QFile>

namespace customers {

std::optional<QByteArray> choosePhoto(QWidget* parent) {
    const QString path = platform::openFileDialog(QStringLiteral("请选择相片"),
                                                  QStringLiteral("图片文件(*.bmp;*.jpg;*.jpeg;*.png;*.gif)"),
                                                  QStringLiteral("bmp"), parent);
    if (path.isEmpty()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

}  // namespace customers
