#include "platform/core/pinyin.h"

#include <QChar>
#include <QLatin1StringView>
#include <QStringList>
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
// Built by dv_pinyin_phrases_gen from the installed Rime dictionary, in
// simplified script: phrase i is kPhraseText[kPhraseStart[i] .. kPhraseStart[i + 1]),
// phrases sorted by their UTF-16 code units (a phrase before the longer
// ones it starts); kPhraseReading gives, for each of those characters, the
// number (1 .. count) of its reading in the phrase among its readings above.
// kPhraseFirst lists the characters phrases start with, sorted; the phrases
// that start with kPhraseFirst[j] are kPhraseFirstStart[j] .. kPhraseFirstStart[j + 1].
#include "pinyin_phrases.inc"
static_assert(kPhraseTableChars == kCharCount && kPhraseTableReadings == std::size(kReadings),
              "the phrase table was built from another character table");
}  // namespace data

struct Readings {
    const std::uint16_t* ids = nullptr;
    int count = 0;
};

Readings charReadings(char32_t c) {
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
        case 'a':
        case 'e':
        case 'i':
        case 'o':
        case 'u':
        case 'v':
            return 0;
        default:
            return 1;
    }
}

Readings readingsOrNone(char32_t c, int n) {
    const Readings r = charReadings(c);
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

// ---- words ----------------------------------------------------------------
//
// A character is read as it is in its word. Words are found by forward
// longest match: from the start of the text, the longest phrase of the table
// that begins at the current character is taken and the scan goes on after
// it; a character no phrase begins at stands alone and takes its most common
// reading. A segmentation weighted by how often each word is used would need
// word frequencies, and the dictionary the table is built from has none for
// its phrases (its few percentages only rank the readings of one phrase
// against each other), so there is nothing to weigh. Longest match needs no
// weights, runs in one pass over the text, and gives a short code a person
// can predict from the words they see. Where two words overlap, the first
// one wins (银行长 is 银行 then 长, not 银 then 行长). The table holds only
// Chinese characters, so a word never runs across a blank, letter, digit or
// sign.

int phraseLength(int p) { return data::kPhraseStart[p + 1] - data::kPhraseStart[p]; }

struct PhraseMatch {
    int phrase = -1;
    qsizetype length = 0;
};

// The longest phrase the n characters at text start with. The phrases that
// start with text[0 .. k) form a run of the sorted table: the first
// character's run comes from the small index of first characters, and each
// further character narrows the run by two binary searches on the character
// at k.
PhraseMatch longestPhrase(const char32_t* text, qsizetype n) {
    PhraseMatch best;
    if (n < 2 || text[0] > 0xFFFF) return best;
    const auto* firstBegin = std::begin(data::kPhraseFirst);
    const auto* firstEnd = std::end(data::kPhraseFirst);
    const auto* first = std::lower_bound(firstBegin, firstEnd, static_cast<char16_t>(text[0]));
    if (first == firstEnd || *first != static_cast<char16_t>(text[0])) return best;
    int lo = data::kPhraseFirstStart[first - firstBegin];
    int hi = data::kPhraseFirstStart[first - firstBegin + 1];
    const qsizetype limit = std::min<qsizetype>(n, data::kPhraseLongest);
    for (qsizetype k = 1; k < limit; ++k) {
        if (text[k] > 0xFFFF) break;
        const auto c = static_cast<char16_t>(text[k]);
        // The phrase of exactly k characters, if any, sorts first in the run
        // and has been recorded already: it cannot go on to text[k].
        if (lo < hi && phraseLength(lo) == k) ++lo;
        auto at = [k](int p) { return data::kPhraseText[data::kPhraseStart[p] + k]; };
        int a = lo;
        int b = hi;
        while (a < b) {
            const int m = a + (b - a) / 2;
            if (at(m) < c)
                a = m + 1;
            else
                b = m;
        }
        lo = a;
        b = hi;
        while (a < b) {
            const int m = a + (b - a) / 2;
            if (at(m) <= c)
                a = m + 1;
            else
                b = m;
        }
        hi = a;
        if (lo >= hi) break;
        if (phraseLength(lo) == k + 1) best = {lo, k + 1};
    }
    return best;
}

using Syllables = QVarLengthArray<int, 64>;

// The syllable chosen for each code point of the text: its reading in its
// word, else its most common reading; -1 for a character without readings.
Syllables chosenSyllables(const Ucs4& text) {
    Syllables out(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const Readings r = charReadings(text[i]);
        if (!r.count) {
            out[i++] = -1;
            continue;
        }
        const PhraseMatch match = longestPhrase(text.data() + i, text.size() - i);
        if (match.phrase < 0) {
            out[i++] = r.ids[r.count - 1];
            continue;
        }
        const int start = data::kPhraseStart[match.phrase];
        for (qsizetype k = 0; k < match.length; ++k, ++i) {
            // Every character of a phrase is in the character table, and its
            // number is one of its readings there (the generator sees to it).
            const Readings ck = k ? charReadings(text[i]) : r;
            out[i] = ck.ids[data::kPhraseReading[start + k] - 1];
        }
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
        const Readings r = charReadings(t);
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

int readingCount(char32_t c) { return charReadings(c).count; }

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
    const Ucs4 chars = codePoints(text, false);
    const Syllables chosen = chosenSyllables(chars);
    QString code;
    code.reserve(chars.size());
    for (int id : chosen) {
        if (id < 0) continue;
        const QLatin1StringView s = syllable(static_cast<std::uint16_t>(id));
        if (initialLength(s) > 0) code.append(s.at(0));
    }
    return code;
}

QStringList readingsOf(QStringView text) {
    const Syllables chosen = chosenSyllables(codePoints(text, false));
    QStringList list;
    list.reserve(chosen.size());
    for (int id : chosen) list.append(id < 0 ? QString() : QString(syllable(static_cast<std::uint16_t>(id))));
    return list;
}

// Each character is allowed every one of its readings. The reading it has in
// its word is always among them, because the phrase table only keeps
// readings the character table gives that character; so the letters of the
// word reading (cq for 重庆) match without finding the words, and the
// auto-complete does not pay for a segmentation on every key.
bool lettersMatch(QStringView letters, QStringView text) {
    const Ucs4 typed = codePoints(letters, true);
    const Ucs4 target = codePoints(text, true);
    if (typed.isEmpty() || target.isEmpty()) return typed.isEmpty() && target.isEmpty();
    return spells(typed, target, Form::Initials) || spells(typed, target, Form::Whole);
}

bool charsAlike(char32_t a, char32_t b) { return alike(a, charReadings(a), b, charReadings(b)); }

bool soundsLike(QStringView typed, QStringView value) {
    const Ucs4 t = codePoints(typed, false);
    if (t.isEmpty()) return true;
    const Ucs4 v = codePoints(value, false);
    if (t.size() > v.size()) return false;
    QVarLengthArray<Readings, 64> tr;
    QVarLengthArray<Readings, 64> vr;
    for (char32_t c : t) tr.append(charReadings(c));
    for (char32_t c : v) vr.append(charReadings(c));
    for (qsizetype start = 0; start + t.size() <= v.size(); ++start) {
        qsizetype i = 0;
        while (i < t.size() && alike(t[i], tr[i], v[start + i], vr[start + i])) ++i;
        if (i == t.size()) return true;
    }
    return false;
}

}  // namespace platform::pinyin
