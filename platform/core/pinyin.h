#pragma once
// Pinyin service: the toneless readings of the Chinese characters that GBK
// encodes, the reading each character has in its word, the short code of a
// text, and the two ways texts are compared by sound (typed letters against
// a Chinese text, and pronunciation alike).
//
// Readings are lower-case ASCII without tones; ü is written "v" (lv, nv).
// A character's readings are numbered from 1 and run from the least to the
// most common: reading(c, readingCount(c)) is the most common one.
// A character GBK does not encode, or that is not Chinese, has no readings.
//
// In a text, a character with several readings is read as it is in its word:
// 行 is xing alone but hang in 银行, 重 is zhong alone but chong in 重庆. The
// words come from a phrase table (simplified script) generated at build time;
// the text is split from its start, taking at each character the longest
// phrase of the table that begins there. A character outside every phrase
// keeps its most common reading. A word never runs across a blank, letter,
// digit or sign.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace platform::pinyin {

// Number of readings of c (0 when it has none).
int readingCount(char32_t c);

// Reading n (1 .. readingCount) of c; empty when out of range.
QString reading(char32_t c, int n);

// Initial consonant of reading n of c: one of b p m f d t n l g k h j q x
// zh ch sh r z c s y w (zh, ch, sh in full). Empty when the syllable has no
// initial (an, ou, e ...) or n is out of range.
QString initial(char32_t c, int n);

// The reading of each character of a text: the reading in its word, else the
// most common one. One entry per character (a surrogate pair is one), empty
// for a character without readings. 重庆银行 -> chong qing yin hang,
// "A行" -> "", "xing".
QStringList readingsOf(QStringView text);

// The short code of a text: for each Chinese character with readings, the
// first letter of the initial of its reading in its word, else of its most
// common reading (as readingsOf gives them); zh, ch and sh give z, c and s.
// A syllable without initial adds nothing, and so does every other character
// (letter, digit, blank), without disturbing the characters after it.
// 北京 -> "bj", 重庆银行 -> "cqyh", 安徽 -> "h", "3M中国" -> "zg".
QString initialsOf(QStringView text);

// Letters typed for a text. They match, ignoring case and any blanks in
// either of the two, when they spell the text in one of two forms:
//  - initials: one letter per Chinese character, the first letter of any of
//    its readings (so 安 takes "a"); zh, ch and sh may also be typed in full;
//  - whole pinyin: any one of its readings per Chinese character.
// The reading a character has in its word is one of its readings, so the
// word's spelling always matches ("cq" and "chongqing" for 重庆), and so does
// any other reading ("zq" too): typing is never held to one reading.
// The same form runs through the whole text. Any other character of the text
// (letter, digit, sign) is typed as itself, and a Chinese character may also
// be typed as itself. Empty letters match only an empty text.
// "bj", "BJ", "beijing" and "北j" all match 北京.
bool lettersMatch(QStringView letters, QStringView text);

// Two characters compare alike when they are equal ignoring case or share a
// toneless reading.
bool charsAlike(char32_t a, char32_t b);

// A typed text sounds like a value when it compares alike, character by
// character, with the whole value or with any run of characters inside it:
// 北京 and 背景 both find 北京某某公司. An empty typed text matches every value.
bool soundsLike(QStringView typed, QStringView value);

}  // namespace platform::pinyin
