#pragma once
// Operator passwords are never kept as typed: what is stored is a salted,
// deliberately slow Argon2id hash in libsodium's self-describing text form,
// and every check verifies a typed password against such a hash.

#include <QString>

namespace login {

enum class HashCost {
    Interactive,  // the program's cost: noticeably slow on purpose
    Minimum,      // the smallest cost libsodium allows; still a real Argon2id hash
};

// The cost new hashes are made with (verification reads it from the hash).
void setHashCost(HashCost cost);
HashCost hashCost();

// A new hash of password (a fresh salt every time). Empty only when the
// system could not give the memory for it.
QString hashPassword(const QString& password);

// True when password is the one hashed into storedHash. Anything that is not
// a valid hash never matches. The bytes of the password are wiped once hashed
// or verified.
bool verifyPassword(const QString& password, const QString& storedHash);

// True when text is a hash as this program writes them: Argon2id in
// libsodium's form, with one of the program's own cost settings (those of
// HashCost) and its salt and hash lengths. Any other text, a hash whose costs
// were altered included, is a damaged value: verifyPassword refuses it
// without running it.
bool looksLikeHash(const QString& text);

}  // namespace login
