#include "app/login/password_hash.h"

#include <QByteArray>
#include <QRegularExpression>

#include <stdexcept>

#include <sodium.h>

namespace login {

namespace {

HashCost g_cost = HashCost::Interactive;

void ensureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

struct CostSettings {
    unsigned long long ops;
    size_t mem;  // bytes
};

CostSettings settingsOf(HashCost cost) {
    if (cost == HashCost::Minimum)
        return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
    return {crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE, crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE};
}

// The bytes of a typed password, wiped when they go.
class PasswordBytes {
public:
    explicit PasswordBytes(const QString& password) : bytes_(password.toUtf8()) {}
    ~PasswordBytes() { sodium_memzero(bytes_.data(), size_t(bytes_.size())); }
    PasswordBytes(const PasswordBytes&) = delete;
    PasswordBytes& operator=(const PasswordBytes&) = delete;
    const char* data() const { return bytes_.constData(); }
    size_t size() const { return size_t(bytes_.size()); }

private:
    QByteArray bytes_;
};

}  // namespace

void setHashCost(HashCost cost) { g_cost = cost; }
HashCost hashCost() { return g_cost; }

QString hashPassword(const QString& password) {
    ensureSodium();
    const PasswordBytes bytes(password);
    const CostSettings cost = settingsOf(g_cost);
    char out[crypto_pwhash_argon2id_STRBYTES];
    if (crypto_pwhash_argon2id_str(out, bytes.data(), bytes.size(), cost.ops, cost.mem) != 0)
        return QString();
    const QString hash = QString::fromLatin1(out);
    sodium_memzero(out, sizeof out);
    return hash;
}

bool verifyPassword(const QString& password, const QString& storedHash) {
    // A hash of any other form or cost is damaged: it is never handed to
    // the verification, whose cost it would set.
    if (!looksLikeHash(storedHash)) return false;
    ensureSodium();
    const PasswordBytes bytes(password);
    const QByteArray hash = storedHash.toLatin1();  // NUL-terminated by QByteArray
    return crypto_pwhash_argon2id_str_verify(hash.constData(), bytes.data(), bytes.size()) == 0;
}

bool looksLikeHash(const QString& text) {
    // $argon2id$v=19$m=<KiB>,t=<passes>,p=1$<16-byte salt>$<32-byte hash>,
    // both in unpadded base64, exactly as hashPassword writes them.
    static const QRegularExpression form(
        QStringLiteral("^\\$argon2id\\$v=19\\$m=([1-9][0-9]{0,9}),t=([1-9][0-9]{0,9}),p=1\\$[A-Za-z0-9+/"
                       "]{22}\\$[A-Za-z0-9+/]{43}$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return false;
    const unsigned long long memKiB = m.captured(1).toULongLong();
    const unsigned long long ops = m.captured(2).toULongLong();
    for (HashCost cost : {HashCost::Interactive, HashCost::Minimum}) {
        const CostSettings s = settingsOf(cost);
        if (ops == s.ops && memKiB == s.mem / 1024) return true;
    }
    return false;
}

}  // namespace login
