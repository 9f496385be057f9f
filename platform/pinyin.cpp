#include "platform/pinyin.h"

#include <QChar>
#include <QLatin1StringView>
#include <QVarLengthArray>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace platform::pinyin {
namespace {

namespace data {
// Built at compile time by tools/pinyin (dv_pinyin_gen) from the installed
// Unihan readings: kChars is sorted; the readings of kChars[i] are the
// syllable numbers kReadings[kReadingStart[i] .. kReadingStart[i + 1]), least
// common first; syllable k is kSyllableText[kSyllableStart[k] .. kSyllableStart[k + 1]).
#include "pinyin_data.inc"
}  // namespace data

struct Readings {
    const std::uint16_t* ids = nullptr;
    int count = 0;
};

Readings readingsOf(char32_t c) {
    if (c > 0xFFFF) return {};
    const auto* begin = std::begin(data::kChars);
    const auto* end = std::end(data::kChars);
    const auto* it = std::lower_bound(begin, end, static_cast<char16_t>(c));
    if (it == end || *it != static_cast<char16_t>(c)) return {};
    const auto i = it - begin;
    const int first = data::kReadingStart[i];
    return {data::kReadings + first, data::kReadingStart[i + 1] - first};
}

QLatin1StringView syllable(std::uint16_t id) {
    const int start = data::kSyllableStart[id];
    return QLatin1StringView(data::kSyllableText + start, data::kSyllableStart[id + 1] - start);
}

// Length of the syllable's initial consonant: 2 for zh ch sh, 0 for a
// syllable that starts with a vowel, else 1.
int initialLength(QLatin1StringView s) {
    if (s.isEmpty()) return 0;
    const char first = s.at(0).toLatin1();
    if (s.size() >= 2 && s.at(1) == u'h' && (first == 'z' || first == 'c' || first == 's')) return 2;
    switch (first) {
    case 'a': case 'e': case 'i': case 'o': case 'u': case 'v':
        return 0;
    default:
        return 1;
    }
}

Readings readingsOrNone(char32_t c, int n) {
    const Readings r = readingsOf(c);
    if (n < 1 || n > r.count) return {};
    return {r.ids + (n - 1), 1};
}

using Ucs4 = QVarLengthArray<char32_t, 64>;

// The text's code points (surrogate pairs joined), optionally folded in case
// and with blanks left out.
Ucs4 codePoints(QStringView text, bool foldAndDropBlanks) {
    Ucs4 out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (foldAndDropBlanks) {
            if (QChar::isSpace(c)) continue;
            c = QChar::toCaseFolded(c);
        }
        out.append(c);
    }
    return out;
}

enum class Form { Initials, Whole };

// Do the letters spell the text in the given form? A set of reachable
// positions in the letters is carried through the text, so polyphonic
// characters cost a few comparisons each instead of multiplying out.
bool spells(const Ucs4& letters, const Ucs4& text, Form form) {
    const qsizetype length = letters.size();
    QVarLengthArray<char, 256> buffer(2 * (length + 1));
    char* reach = buffer.data();
    char* next = reach + (length + 1);
    std::fill(reach, reach + length + 1, 0);
    reach[0] = 1;
    auto letterAt = [&letters](qsizetype p, QLatin1StringView s, qsizetype k) {
        return letters[p + k] == static_cast<char32_t>(s.at(k).unicode());
    };
    for (char32_t t : text) {
        std::fill(next, next + length + 1, 0);
        const Readings r = readingsOf(t);
        bool any = false;
        for (qsizetype p = 0; p < length; ++p) {
            if (!reach[p]) continue;
            if (letters[p] == t) next[p + 1] = any = true;
            for (int k = 0; k < r.count; ++k) {
                const QLatin1StringView s = syllable(r.ids[k]);
                if (form == Form::Initials) {
                    if (letterAt(p, s, 0)) next[p + 1] = any = true;
                    if (initialLength(s) == 2 && p + 2 <= length && letterAt(p, s, 0) && letterAt(p, s, 1))
                        next[p + 2] = any = true;
                } else {
                    const qsizetype n = s.size();
                    if (p + n > length) continue;
                    bool all = true;
                    for (qsizetype j = 0; j < n && all; ++j) all = letterAt(p, s, j);
                    if (all) next[p + n] = any = true;
                }
            }
        }
        if (!any) return false;
        std::swap(reach, next);
    }
    return reach[length];
}

bool alike(char32_t a, Readings ra, char32_t b, Readings rb) {
    if (a == b || QChar::toCaseFolded(a) == QChar::toCaseFolded(b)) return true;
    for (int i = 0; i < ra.count; ++i)
        for (int j = 0; j < rb.count; ++j)
            if (ra.ids[i] == rb.ids[j]) return true;
    return false;
}

}  // namespace

int readingCount(char32_t c) { return readingsOf(c).count; }

QString reading(char32_t c, int n) {
    const Readings r = readingsOrNone(c, n);
    return r.count ? QString(syllable(r.ids[0])) : QString();
}

QString initial(char32_t c, int n) {
    const Readings r = readingsOrNone(c, n);
    if (!r.count) return {};
    const QLatin1StringView s = syllable(r.ids[0]);
    return QString(s.first(initialLength(s)));
}

QString initialsOf(QStringView text) {
    QString code;
    for (char32_t c : codePoints(text, false)) {
        const Readings r = readingsOf(c);
        if (!r.count) continue;
        const QLatin1StringView last = syllable(r.ids[r.count - 1]);
        if (initialLength(last) > 0) code.append(last.at(0));
    }
    return code;
}

bool lettersMatch(QStringView letters, QStringView text) {
    const Ucs4 typed = codePoints(letters, true);
    const Ucs4 target = codePoints(text, true);
    if (typed.isEmpty() || target.isEmpty()) return typed.isEmpty() && target.isEmpty();
    return spells(typed, target, Form::Initials) || spells(typed, target, Form::Whole);
}

bool charsAlike(char32_t a, char32_t b) { return alike(a, readingsOf(a), b, readingsOf(b)); }

bool soundsLike(QStringView typed, QStringView value) {
    const Ucs4 t = codePoints(typed, false);
    if (t.isEmpty()) return true;
    const Ucs4 v = codePoints(value, false);
    if (t.size() > v.size()) return false;
    QVarLengthArray<Readings, 64> tr;
    QVarLengthArray<Readings, 64> vr;
    for (char32_t c : t) tr.append(readingsOf(c));
    for (char32_t c : v) vr.append(readingsOf(c));
    for (qsizetype start = 0; start + t.size() <= v.size(); ++start) {
        qsizetype i = 0;
        while (i < t.size() && alike(t[i], tr[i], v[start + i], vr[start + i])) ++i;
        if (i == t.size()) return true;
    }
    return false;
}

}  // namespace platform::pinyin
