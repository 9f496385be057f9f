// The connection text of a shared database, as the settings or a command line
// give it. Read as it is, and with a password put into it in each form libpq
// takes: a text with a password is always refused, and no message the
// program makes of a text (the refusal, the label) holds the password.
#include "store/database_connection.h"

#include "store/record_store.h"

#include <QStringList>

#include <cstdlib>
#include <cstring>

#include <libpq-fe.h>

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

// Every message made of the text, as the program would show it.
QStringList messagesOf(const QString& text) {
    QStringList out;
    const auto problem = store::pg::connectionProblem(text);
    if (!problem) {
        out << store::pg::connectionLabel(text);
        return out;
    }
    for (const QString& where : {QString(), QStringLiteral("/home/a/Dorvane/data/khda.ini")}) {
        const store::pg::ConnectionRefusal r = store::pg::connectionRefusal(*problem, where);
        out << r.what << r.userText;
        try {
            store::pg::checkConnectionText(text, where);
            check(false);  // refused above, so refused here
        } catch (const store::DatabaseRefused& e) {
            out << QString::fromUtf8(e.what()) << e.userText();
        }
    }
    return out;
}

// Whether libpq reads a password (of any kind) in the text.
bool carriesPassword(const QByteArray& text) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(text.constData(), &error);
    if (error) PQfreemem(error);
    if (!options) return false;
    bool found = false;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val && std::strstr(o->keyword, "password")) found = true;
    PQconninfoFree(options);
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.contains('\0')) return 0;  // no C string holds one
    const QString text = QString::fromUtf8(bytes);
    const QByteArray utf8 = text.toUtf8();
    if (carriesPassword(utf8))
        check(store::pg::connectionProblem(text) == store::pg::ConnectionProblem::Password);
    // A label names plain parts only.
    for (QChar c : store::pg::connectionLabel(text))
        check(c != QLatin1Char('=') && c != QLatin1Char('\'') && c != QLatin1Char('@') &&
              c != QLatin1Char('?'));
    messagesOf(text);

    // The same text around a password no other part of it holds.
    const QString secret = QStringLiteral("Zq9Secret");
    if (text.contains(secret.left(4), Qt::CaseInsensitive)) return 0;
    const QStringList withPassword = {
        text + QStringLiteral(" password=") + secret,
        QStringLiteral("password='") + secret + QStringLiteral("' ") + text,
        QStringLiteral("postgresql://u:") + secret + QStringLiteral("@") + text,
        QStringLiteral("postgres://") + text + QStringLiteral("?password=") + secret,
        QStringLiteral("postgresql://") + text + QStringLiteral("&sslpassword=") + secret,
        text + QStringLiteral(" dbname='password=") + secret + QStringLiteral("'"),
    };
    for (const QString& t : withPassword) {
        if (carriesPassword(t.toUtf8())) check(store::pg::connectionProblem(t).has_value());
        for (const QString& m : messagesOf(t)) check(!m.contains(secret.mid(2), Qt::CaseInsensitive));
    }
    return 0;
}
