// dv_pinyin_gen: builds the table of toneless pinyin readings used by
// platform/core/pinyin.cpp.
//
//   dv_pinyin_gen <Unihan_Readings.txt> <UnicodeData.txt | -> <output.inc> [<readings.txt>]
//
// Input: the Unihan readings file (uncompressed). The fields kHanyuPinlu,
// kMandarin, kTGHZ2013, kXHC1983 and kHanyuPinyin give a character's readings.
// A character enters the table when glibc's iconv turns it into two GBK bytes
// and it has at least one reading. A CJK compatibility ideograph without
// readings of its own borrows those of the character it canonically
// decomposes to (taken from UnicodeData.txt; "-" skips this).
//
// Readings are stored toneless, in lower-case ASCII, with u-umlaut written
// "v" (lü -> lv, nü -> nv) and ê written "e". Each character's readings run
// from the least to the most common, so the LAST one is the most common:
// the one with the highest kHanyuPinlu count, else the first kMandarin value.
// The others follow the order the sources give them in (kHanyuPinlu by
// falling count, kMandarin, kTGHZ2013, kXHC1983, kHanyuPinyin), reversed.
//
// With a fourth argument the same table is also written as plain text for
// the other generators (dv_pinyin_phrases_gen): one line per character,
// "<code point in hex><TAB><readings separated by blanks>", characters in
// code point order, readings least common first as in the table.
//
// The output is deterministic: the same input always gives the same bytes.

#include "gen_util.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <iconv.h>

namespace {

using gen::decodeUtf8;
using gen::fail;
using gen::split;
using gen::writeFile;

// The base letter of an accented pinyin vowel or nasal; 0 when unknown.
char baseLetter(char32_t cp) {
    switch (cp) {
        case U'ā':
        case U'á':
        case U'ǎ':
        case U'à':
            return 'a';
        case U'ē':
        case U'é':
        case U'ě':
        case U'è':
        case U'ê':
        case U'ế':
        case U'ề':
            return 'e';
        case U'ī':
        case U'í':
        case U'ǐ':
        case U'ì':
            return 'i';
        case U'ō':
        case U'ó':
        case U'ǒ':
        case U'ò':
            return 'o';
        case U'ū':
        case U'ú':
        case U'ǔ':
        case U'ù':
            return 'u';
        case U'ü':
        case U'ǖ':
        case U'ǘ':
        case U'ǚ':
        case U'ǜ':
            return 'v';
        case U'ḿ':
            return 'm';
        case U'ń':
        case U'ň':
        case U'ǹ':
            return 'n';
        default:
            return 0;
    }
}

// One pinyin syllable with tone marks -> toneless lower-case ASCII.
std::string toneless(const std::string& marked) {
    std::string out;
    for (char32_t cp : decodeUtf8(marked)) {
        if (cp >= U'a' && cp <= U'z') {
            out += static_cast<char>(cp);
        } else if (cp >= U'A' && cp <= U'Z') {
            out += static_cast<char>(cp - U'A' + U'a');
        } else if (cp == 0x0308) {  // combining diaeresis: u + ¨ is ü
            if (out.empty() || out.back() != 'u') fail("stray diaeresis in \"" + marked + "\"");
            out.back() = 'v';
        } else if (cp >= 0x0300 && cp <= 0x036F) {
            // other combining marks carry the tone (or the circumflex of ê): drop
        } else if (char base = baseLetter(cp)) {
            out += base;
        } else {
            fail("unexpected character U+" + std::to_string(static_cast<unsigned>(cp)) + " in \"" + marked +
                 "\"");
        }
    }
    if (out.empty()) fail("empty reading \"" + marked + "\"");
    return out;
}

struct Sources {
    std::vector<std::pair<std::string, long>> pinlu;  // reading, count (file order)
    std::vector<std::string> mandarin;
    std::vector<std::string> tghz;
    std::vector<std::string> xhc;
    std::vector<std::string> hanyu;
};

// "loc[,loc]:r1[,r2] loc:r3" -> r1 r2 r3
std::vector<std::string> locatedReadings(const std::string& value) {
    std::vector<std::string> out;
    for (const auto& token : split(value, ' ')) {
        const auto colon = token.find(':');
        if (colon == std::string::npos) fail("no ':' in \"" + token + "\"");
        for (const auto& r : split(token.substr(colon + 1), ',')) out.push_back(toneless(r));
    }
    return out;
}

void addField(Sources& src, const std::string& field, const std::string& value) {
    if (field == "kHanyuPinlu") {
        for (const auto& token : split(value, ' ')) {
            const auto open = token.find('(');
            if (open == std::string::npos || token.back() != ')') fail("bad kHanyuPinlu \"" + token + "\"");
            const long count = std::strtol(token.substr(open + 1).c_str(), nullptr, 10);
            src.pinlu.emplace_back(toneless(token.substr(0, open)), count);
        }
    } else if (field == "kMandarin") {
        for (const auto& r : split(value, ' ')) src.mandarin.push_back(toneless(r));
    } else if (field == "kTGHZ2013") {
        src.tghz = locatedReadings(value);
    } else if (field == "kXHC1983") {
        src.xhc = locatedReadings(value);
    } else if (field == "kHanyuPinyin") {
        src.hanyu = locatedReadings(value);
    }
}

// The character's readings, least common first, most common last.
std::vector<std::string> orderReadings(const Sources& src) {
    std::vector<std::string> common;  // most common first
    auto add = [&common](const std::string& r) {
        if (std::find(common.begin(), common.end(), r) == common.end()) common.push_back(r);
    };
    auto pinlu = src.pinlu;
    // Highest count first; equal counts keep the file's order.
    std::stable_sort(pinlu.begin(), pinlu.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [r, count] : pinlu) add(r);
    for (const auto& r : src.mandarin) add(r);
    for (const auto& r : src.tghz) add(r);
    for (const auto& r : src.xhc) add(r);
    for (const auto& r : src.hanyu) add(r);
    std::reverse(common.begin(), common.end());
    return common;
}

// Does iconv (opened from UTF-32LE to GBK) turn cp into exactly two bytes,
// without substituting anything?
bool gbkDoubleByte(iconv_t cd, char32_t cp) {
    char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                  static_cast<char>((cp >> 16) & 0xFF), static_cast<char>((cp >> 24) & 0xFF)};
    unsigned char bytes[4];
    char* inPtr = in;
    std::size_t inLeft = sizeof in;
    char* outPtr = reinterpret_cast<char*>(bytes);
    std::size_t outLeft = sizeof bytes;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    if (rc != 0 || inLeft != 0) return false;  // -1: no mapping; > 0: approximated
    return sizeof bytes - outLeft == 2;
}

std::map<char32_t, Sources> readUnihan(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::map<char32_t, Sources> chars;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto parts = split(line, '\t');
        if (parts.size() != 3 || parts[0].rfind("U+", 0) != 0) fail("bad line \"" + line + "\"");
        const auto& field = parts[1];
        if (field != "kHanyuPinlu" && field != "kMandarin" && field != "kTGHZ2013" && field != "kXHC1983" &&
            field != "kHanyuPinyin")
            continue;
        const auto cp = static_cast<char32_t>(std::stoul(parts[0].substr(2), nullptr, 16));
        addField(chars[cp], field, parts[2]);
    }
    return chars;
}

// Compatibility ideograph -> the single character it canonically decomposes to.
std::map<char32_t, char32_t> readCompatibility(const std::string& path) {
    std::map<char32_t, char32_t> map;
    if (path == "-") return map;
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::string cur;
        for (char ch : line) {
            if (ch == ';') {
                fields.push_back(cur);
                cur.clear();
            } else {
                cur += ch;
            }
        }
        fields.push_back(cur);
        if (fields.size() < 6) continue;
        if (fields[1].rfind("CJK COMPATIBILITY IDEOGRAPH", 0) != 0) continue;
        const auto& decomposition = fields[5];
        if (decomposition.empty() || decomposition.find(' ') != std::string::npos || decomposition[0] == '<')
            continue;
        map[static_cast<char32_t>(std::stoul(fields[0], nullptr, 16))] =
            static_cast<char32_t>(std::stoul(decomposition, nullptr, 16));
    }
    return map;
}

template <typename T>
void writeArray(std::ostream& out, const char* type, const char* name, const std::vector<T>& values) {
    out << "inline constexpr " << type << ' ' << name << "[] = {";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out << (i % 12 == 0 ? "\n    " : " ") << static_cast<unsigned long>(values[i]) << ',';
    }
    out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
    gen::toolName = "dv_pinyin_gen";
    if (argc != 4 && argc != 5)
        fail(
            "usage: dv_pinyin_gen <Unihan_Readings.txt> <UnicodeData.txt | -> <output.inc> [<readings.txt>]");
    const auto unihan = readUnihan(argv[1]);
    const auto compat = readCompatibility(argv[2]);

    iconv_t cd = iconv_open("GBK", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) fail("iconv cannot convert to GBK");

    std::map<char32_t, std::vector<std::string>> table;
    for (const auto& [cp, sources] : unihan) {
        if (!gbkDoubleByte(cd, cp)) continue;
        auto readings = orderReadings(sources);
        if (!readings.empty()) table[cp] = std::move(readings);
    }
    for (const auto& [compatCp, unified] : compat) {
        if (table.count(compatCp) || !gbkDoubleByte(cd, compatCp)) continue;
        const auto it = table.find(unified);
        if (it != table.end()) table[compatCp] = it->second;
    }
    iconv_close(cd);
    if (table.empty()) fail("no character has a reading");

    // Distinct syllables, sorted; readings are stored as syllable numbers.
    std::map<std::string, unsigned> syllableIds;
    for (const auto& [cp, readings] : table)
        for (const auto& r : readings) syllableIds.emplace(r, 0);
    std::vector<std::string> syllables;
    for (auto& [s, id] : syllableIds) {
        id = static_cast<unsigned>(syllables.size());
        syllables.push_back(s);
    }

    std::string syllableText;
    std::vector<unsigned> syllableStart;
    for (const auto& s : syllables) {
        syllableStart.push_back(static_cast<unsigned>(syllableText.size()));
        syllableText += s;
    }
    syllableStart.push_back(static_cast<unsigned>(syllableText.size()));

    std::vector<unsigned> chars, readingStart, readings;
    for (const auto& [cp, list] : table) {
        if (cp > 0xFFFF) fail("a GBK character outside the BMP");
        chars.push_back(cp);
        readingStart.push_back(static_cast<unsigned>(readings.size()));
        for (const auto& r : list) readings.push_back(syllableIds.at(r));
    }
    readingStart.push_back(static_cast<unsigned>(readings.size()));
    if (readings.size() > 0xFFFF || syllables.size() > 0xFFFF || syllableText.size() > 0xFFFF)
        fail("table too large for 16-bit indexes");

    std::ostringstream out;
    out << "// Generated by dv_pinyin_gen from the Unihan readings. Do not edit.\n"
        << "// " << chars.size() << " characters, " << readings.size() << " readings, " << syllables.size()
        << " syllables.\n\n";
    out << "inline constexpr int kSyllableCount = " << syllables.size() << ";\n";
    out << "inline constexpr char kSyllableText[] =";
    for (std::size_t i = 0; i < syllables.size(); i += 16) {
        out << "\n    \"";
        for (std::size_t k = i; k < std::min(syllables.size(), i + 16); ++k) out << syllables[k];
        out << '"';
    }
    out << ";\n";
    writeArray(out, "std::uint16_t", "kSyllableStart", syllableStart);
    out << "inline constexpr int kCharCount = " << chars.size() << ";\n";
    writeArray(out, "char16_t", "kChars", chars);
    writeArray(out, "std::uint16_t", "kReadingStart", readingStart);
    writeArray(out, "std::uint16_t", "kReadings", readings);

    writeFile(argv[3], out.str());
    if (argc == 5) {
        std::ostringstream plain;
        plain << std::hex;
        for (const auto& [cp, list] : table) {
            plain << static_cast<unsigned long>(cp) << '\t';
            for (std::size_t k = 0; k < list.size(); ++k) plain << (k ? " " : "") << list[k];
            plain << '\n';
        }
        writeFile(argv[4], plain.str());
    }
    const std::size_t dataBytes = syllableText.size() + 1 + syllableStart.size() * 2 + chars.size() * 2 +
                                  readingStart.size() * 2 + readings.size() * 2;
    std::cout << "pinyin table: " << chars.size() << " characters, " << readings.size() << " readings, "
              << syllables.size() << " syllables, " << dataBytes << " bytes of data\n";
    return 0;
}
