#include "app/login/password_hash.h"

#include <sodium.h>

#include <QByteArray>

#include <stdexcept>

namespace login {

namespace {

HashCost g_cost = HashCost::Interactive;

void ensureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

}  // namespace

void setHashCost(HashCost cost) { g_cost = cost; }
HashCost hashCost() { return g_cost; }

QString hashPassword(const QString& password) {
    ensureSodium();
    const QByteArray bytes = password.toUtf8();
    const bool minimum = g_cost == HashCost::Minimum;
    const unsigned long long ops =
        minimum ? crypto_pwhash_argon2id_OPSLIMIT_MIN : crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE;
    const size_t mem =
        minimum ? crypto_pwhash_argon2id_MEMLIMIT_MIN : crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE;
    char out[crypto_pwhash_argon2id_STRBYTES];
    if (crypto_pwhash_argon2id_str(out, bytes.constData(), size_t(bytes.size()), ops, mem) != 0)
        return QString();
    const QString hash = QString::fromLatin1(out);
    sodium_memzero(out, sizeof out);
    return hash;
}

bool verifyPassword(const QString& password, const QString& storedHash) {
    if (!looksLikeHash(storedHash)) return false;
    ensureSodium();
    const QByteArray bytes = password.toUtf8();
    const QByteArray hash = storedHash.toLatin1();  // NUL-terminated by QByteArray
    return crypto_pwhash_argon2id_str_verify(hash.constData(), bytes.constData(),
                                             size_t(bytes.size())) == 0;
}

bool looksLikeHash(const QString& text) {
    return text.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX)) &&
           text.size() < int(crypto_pwhash_argon2id_STRBYTES);
}

}  // namespace login
