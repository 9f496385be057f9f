// Customer photos, which come from outside (a photo file chosen, a record
// file taken in): decoded as the photo frame shows a photo
// (customers::PhotoBox::setPhoto, QImage::loadFromData) and made into the
// browse grid's thumbnail (reports::RecordSourceModel::thumbnail). The backup
// and restore windows' banner picture is drawn, and reads no bytes.
#include "fuzz/input_file.h"
#include "reports/record_source_model.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzzing::bytesOf(data, size);
    QImage photo;
    photo.loadFromData(bytes);
    reports::RecordSourceModel::thumbnail(bytes);
    return 0;
}
