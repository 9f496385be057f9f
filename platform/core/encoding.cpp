#include "platform/core/encoding.h"

#include <cerrno>
#include <mutex>
#include <stdexcept>

#include <iconv.h>

namespace platform {

namespace {

// One converter per direction; iconv descriptors are not thread safe, so a
// conversion holds the lock for its whole run.
class Converter {
public:
    Converter(const char* to, const char* from, bool euroByte = false)
        : cd_(iconv_open(to, from)), euroByte_(euroByte) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }

    // Converts the whole input; bytes that cannot be converted are replaced by
    // `replacement`. Returns false if anything was replaced.
    bool run(const QByteArray& in, QByteArray& out, const QByteArray& replacement, int unit) {
        std::lock_guard<std::mutex> lock(mutex_);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.clear();
        out.reserve(in.size() * 2 + 8);
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = size_t(in.size());
        char buf[4096];
        bool clean = true;
        while (true) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            size_t r = iconv(cd_, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
            out.append(buf, int(dst - buf));
            if (r != size_t(-1)) {
                if (srcLeft == 0) break;
                continue;
            }
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one unit of input and go on.
            clean = false;
            if (euroByte_ && static_cast<unsigned char>(*src) == 0x80)
                out.append("\xE2\x82\xAC");  // older GBK files keep the euro sign in one byte
            else
                out.append(replacement);
            size_t skip = std::min<size_t>(size_t(unit), srcLeft);
            src += skip;
            srcLeft -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            if (srcLeft == 0) break;
        }
        // flush shift state
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(buf, int(dst - buf));
        return clean;
    }

private:
    iconv_t cd_;
    bool euroByte_;
    std::mutex mutex_;
};

Converter& encoder() {
    static Converter c("GB18030", "UTF-8");
    return c;
}
Converter& decoder() {
    static Converter c("UTF-8", "GB18030", true);
    return c;
}
Converter& strictGbk() {
    static Converter c("GBK", "UTF-8");
    return c;
}

}  // namespace

QByteArray toGbk(const QString& text) {
    QByteArray out;
    encoder().run(text.toUtf8(), out, QByteArray("?"), 1);
    return out;
}

QString fromGbk(const QByteArray& bytes) {
    QByteArray out;
    decoder().run(bytes, out, QByteArray("\xEF\xBF\xBD"), 1);
    return QString::fromUtf8(out);
}

bool fitsGbk(const QString& text) {
    QByteArray out;
    return strictGbk().run(text.toUtf8(), out, QByteArray("?"), 1);
}

}  // namespace platform
