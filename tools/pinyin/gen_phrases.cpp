// dv_pinyin_phrases_gen: builds the table of phrase readings used by
// platform/core/pinyin.cpp, so that a character with several readings is read
// as it is in its word: 银行 yin hang, 重庆 chong qing, 厦门 xia men.
//
//   dv_pinyin_phrases_gen <readings.txt> <dict.yaml> <simplified dict.yaml> <output.inc> [<listing.txt>]
//
// readings.txt   the per-character table as dv_pinyin_gen writes it: one line
//                per character, "<hex code point><TAB><readings>", readings
//                least common first.
// dict.yaml      a Rime dictionary, luna_pinyin.dict.yaml from Debian's
//                rime-data-luna-pinyin. Its phrases are in traditional script.
// simplified     the same file passed through OpenCC (t2s.json): line for line
//                the same, with only the Chinese text converted. Both files are
//                read side by side; a line whose code or weight differs between
//                them stops the build, since the conversion then touched more
//                than the text.
// listing.txt    optional: the kept phrases as plain text, "<phrase><TAB>
//                <readings>", in table order, for reviewing the table.
//
// The dictionary: a YAML header between "---" and "...", then one entry per
// line, its columns separated by TABs: text, code, weight (a "columns:" list in
// the header may reorder them). The code is the entry's syllables separated by
// blanks, toneless, ü written v. The weight is absent, a count, or a
// percentage. This dictionary takes phrase frequencies from a preset
// vocabulary, so an entry without a weight is a normal reading; a percentage
// ranks a reading against the others listed for the same text (大學 tai xue
// 0% beside 大學 da xue). Absent weights and counts rank as 100%.
//
// What is kept: entries of two characters or more, converted to simplified
// script, whose every character is in the per-character table and whose
// every reading is one of that character's readings there. The last rule
// drops the readings a mainland dictionary does not know, mostly Taiwanese
// ones (碩士 shi shi, 從容 zong rong), so the table never reads a character in
// a way the rest of the program does not. Of those, only phrases with at
// least one character that has more than one reading are kept: a phrase of
// single-reading characters cannot change any reading.
//
// Several entries can give the same simplified phrase: a phrase listed with
// two readings, or two traditional phrases that convert to the same one
// (乾/幹 -> 干). The one kept has, in this order: the highest weight; the more
// common readings, by the per-character table (the smallest sum, over the
// characters, of how many readings are more common than the one taken); the
// alphabetically first readings. The choice therefore does not depend on the
// order of the lines.
// A phrase whose best reading is weighted below 50% is dropped: the
// dictionary says most people read it otherwise but does not say how.
//
// Output: the phrases sorted by their UTF-16 code units (a phrase before the
// longer ones it starts), so that a prefix narrows to a contiguous run:
//   kPhraseStart[i] .. kPhraseStart[i + 1]   phrase i's place in the two arrays
//                                            (16-bit while the text allows)
//   kPhraseText                              the phrases' characters
//   kPhraseReading                           per character, its reading number
//                                            (1 .. count) in the per-character table
//   kPhraseFirst, kPhraseFirstStart          the distinct first characters, sorted,
//                                            and the first phrase of each one's run
//                                            (kPhraseFirstStart[j] .. [j + 1])
// kPhraseTableChars and kPhraseTableReadings record the size of the
// per-character table the numbers refer to, so a mismatch fails to compile.
//
// The output is deterministic: the same input always gives the same bytes.

#include "gen_util.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gen::decodeUtf8;
using gen::fail;
using gen::split;
using gen::writeFile;

using Table = std::map<char32_t, std::vector<std::string>>;

Table readTable(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    Table table;
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) fail("bad line \"" + line + "\" in " + path);
        const auto cp = static_cast<char32_t>(std::stoul(line.substr(0, tab), nullptr, 16));
        auto readings = split(line.substr(tab + 1), ' ');
        if (readings.empty()) fail("no readings on \"" + line + "\" in " + path);
        table[cp] = std::move(readings);
    }
    if (table.empty()) fail("empty character table " + path);
    return table;
}

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Splits on TABs, keeping empty columns (split() would drop them).
std::vector<std::string> columnsOf(const std::string& line) {
    std::vector<std::string> cols(1);
    for (char ch : line) {
        if (ch == '\t')
            cols.emplace_back();
        else
            cols.back() += ch;
    }
    return cols;
}

struct Layout {
    std::size_t firstEntry = 0;  // line index just after the header
    int text = 0, code = 1, weight = 2;
};

// Finds the end of the YAML header and the column order it declares.
Layout readHeader(const std::vector<std::string>& lines) {
    Layout layout;
    std::vector<std::string> columns;
    bool inColumns = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line == "...") {
            layout.firstEntry = i + 1;
            if (!columns.empty()) {
                layout.text = layout.code = layout.weight = -1;
                for (int k = 0; k < static_cast<int>(columns.size()); ++k) {
                    if (columns[k] == "text") layout.text = k;
                    if (columns[k] == "code") layout.code = k;
                    if (columns[k] == "weight") layout.weight = k;
                }
                if (layout.text < 0 || layout.code < 0) fail("the dictionary has no text or code column");
            }
            return layout;
        }
        if (line.rfind("columns:", 0) == 0) {
            inColumns = true;
            continue;
        }
        if (inColumns) {
            const auto dash = line.find("- ");
            if (dash != std::string::npos && line.find_first_not_of(' ') == dash) {
                std::string name = line.substr(dash + 2);
                while (!name.empty() && name.back() == ' ') name.pop_back();
                columns.push_back(name);
                continue;
            }
            inColumns = false;
        }
    }
    fail("the dictionary has no end of header (\"...\")");
}

// The weight column as a fraction: absent or a count is 1; "n%" is n / 100.
// Returns a negative number for anything else.
double weightOf(const std::string& text) {
    if (text.empty()) return 1.0;
    if (text.back() == '%') {
        const std::string number = text.substr(0, text.size() - 1);
        char* end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        if (number.empty() || *end != '\0' || value < 0 || value > 100) return -1;
        return value / 100.0;
    }
    if (text.find_first_not_of("0123456789") == std::string::npos) return 1.0;
    return -1;
}

bool plainSyllable(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

struct Alternative {
    std::vector<std::uint8_t> numbers;  // reading number of each character
    std::vector<std::string> syllables;
    double weight = 0;
    std::size_t rarity = 0;  // per character, how many readings are more common
};

// Is a a better reading of the phrase than b?
bool better(const Alternative& a, const Alternative& b) {
    if (a.weight != b.weight) return a.weight > b.weight;
    if (a.rarity != b.rarity) return a.rarity < b.rarity;
    return a.syllables < b.syllables;
}

struct Counts {
    long entries = 0;         // entry lines
    long malformed = 0;       // a code or weight that cannot be read
    long phraseEntries = 0;   // entries of two characters or more
    long lengthMismatch = 0;  // characters and syllables do not pair up
    long unknownChar = 0;     // a character without readings in the table
    long unknownReading = 0;  // a reading the table does not give the character
    long singleReading = 0;   // only characters with one reading
    long alternatives = 0;    // entries that reached the choice
    long minority = 0;        // phrases dropped: best reading below 50%
};

template <typename T>
void writeArray(std::ostream& out, const char* type, const char* name, const std::vector<T>& values) {
    out << "inline constexpr " << type << ' ' << name << "[] = {";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out << (i % 12 == 0 ? "\n    " : " ") << static_cast<unsigned long>(values[i]) << ',';
    }
    out << "\n};\n";
}

std::string utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    gen::toolName = "dv_pinyin_phrases_gen";
    if (argc != 5 && argc != 6)
        fail(
            "usage: dv_pinyin_phrases_gen <readings.txt> <dict.yaml> <simplified dict.yaml> <output.inc> "
            "[<listing.txt>]");
    const Table table = readTable(argv[1]);
    const auto original = readLines(argv[2]);
    const auto simplified = readLines(argv[3]);
    if (original.size() != simplified.size())
        fail(std::string("the simplified dictionary has another number of lines than ") + argv[2]);
    const Layout layout = readHeader(original);

    Counts counts;
    std::map<std::u16string, Alternative> best;
    for (std::size_t i = layout.firstEntry; i < original.size(); ++i) {
        const std::string& line = original[i];
        if (line.empty() || line[0] == '#') continue;
        ++counts.entries;
        const auto cols = columnsOf(line);
        const auto converted = columnsOf(simplified[i]);
        if (cols.size() != converted.size())
            fail("conversion changed the columns of line " + std::to_string(i + 1));
        for (std::size_t k = 0; k < cols.size(); ++k)
            if (static_cast<int>(k) != layout.text && cols[k] != converted[k])
                fail("conversion changed more than the text on line " + std::to_string(i + 1));
        if (static_cast<int>(cols.size()) <= std::max(layout.text, layout.code)) {
            ++counts.malformed;
            continue;
        }
        const auto syllables = split(cols[layout.code], ' ');
        const double weight = layout.weight >= 0 && layout.weight < static_cast<int>(cols.size())
                                  ? weightOf(cols[layout.weight])
                                  : 1.0;
        if (syllables.empty() || !std::all_of(syllables.begin(), syllables.end(), plainSyllable) ||
            weight < 0) {
            ++counts.malformed;
            continue;
        }
        if (syllables.size() < 2) continue;
        ++counts.phraseEntries;

        const auto chars = decodeUtf8(converted[layout.text]);
        if (chars.size() != syllables.size()) {
            ++counts.lengthMismatch;
            continue;
        }
        Alternative alt;
        alt.syllables = syllables;
        alt.weight = weight;
        std::u16string phrase;
        bool known = true, listed = true, polyphonic = false;
        for (std::size_t k = 0; k < chars.size() && known && listed; ++k) {
            const auto it = table.find(chars[k]);
            if (it == table.end() || chars[k] > 0xFFFF) {
                known = false;
                break;
            }
            const auto& list = it->second;
            const auto pos = std::find(list.begin(), list.end(), syllables[k]);
            if (pos == list.end()) {
                listed = false;
                break;
            }
            const auto number = static_cast<std::size_t>(pos - list.begin()) + 1;
            if (number > 255) fail("a character with more than 255 readings");
            alt.numbers.push_back(static_cast<std::uint8_t>(number));
            alt.rarity += list.size() - number;
            if (list.size() > 1) polyphonic = true;
            phrase += static_cast<char16_t>(chars[k]);
        }
        if (!known) {
            ++counts.unknownChar;
            continue;
        }
        if (!listed) {
            ++counts.unknownReading;
            continue;
        }
        if (!polyphonic) {
            ++counts.singleReading;
            continue;
        }
        ++counts.alternatives;
        const auto [it, inserted] = best.emplace(phrase, alt);
        if (!inserted && better(alt, it->second)) it->second = std::move(alt);
    }

    std::vector<std::uint32_t> starts;
    std::vector<char16_t> text;
    std::vector<std::uint8_t> numbers;
    std::ostringstream listing;
    std::size_t longest = 0;
    for (const auto& [phrase, alt] : best) {
        if (alt.weight < 0.5) {
            ++counts.minority;
            continue;
        }
        starts.push_back(static_cast<std::uint32_t>(text.size()));
        text.insert(text.end(), phrase.begin(), phrase.end());
        numbers.insert(numbers.end(), alt.numbers.begin(), alt.numbers.end());
        longest = std::max(longest, phrase.size());
        listing << utf8(phrase) << '\t';
        for (std::size_t k = 0; k < alt.syllables.size(); ++k) listing << (k ? " " : "") << alt.syllables[k];
        listing << '\n';
    }
    const std::size_t phraseCount = starts.size();
    starts.push_back(static_cast<std::uint32_t>(text.size()));
    if (phraseCount == 0) fail("no phrase kept");

    std::size_t tableReadings = 0;
    for (const auto& [cp, list] : table) tableReadings += list.size();

    std::ostringstream out;
    out << "// Generated by dv_pinyin_phrases_gen from the Rime dictionary in simplified script. Do not "
           "edit.\n"
        << "// " << phraseCount << " phrases, " << text.size() << " characters, the longest of " << longest
        << ".\n\n";
    out << "inline constexpr int kPhraseCount = " << phraseCount << ";\n";
    out << "inline constexpr int kPhraseLongest = " << longest << ";\n";
    out << "inline constexpr int kPhraseTableChars = " << table.size() << ";\n";
    out << "inline constexpr int kPhraseTableReadings = " << tableReadings << ";\n";
    // The offsets take 16 bits while the characters fit, as they do today.
    const bool narrow = text.size() <= 0xFFFF;
    writeArray(out, narrow ? "std::uint16_t" : "std::uint32_t", "kPhraseStart", starts);
    // The characters phrases start with, and where each one's run begins.
    std::vector<char16_t> firsts;
    std::vector<std::uint32_t> firstStarts;
    for (std::size_t p = 0; p < phraseCount; ++p) {
        const char16_t first = text[starts[p]];
        if (firsts.empty() || firsts.back() != first) {
            firsts.push_back(first);
            firstStarts.push_back(static_cast<std::uint32_t>(p));
        }
    }
    firstStarts.push_back(static_cast<std::uint32_t>(phraseCount));
    const bool fewPhrases = phraseCount <= 0xFFFF;
    out << "inline constexpr int kPhraseFirstCount = " << firsts.size() << ";\n";
    writeArray(out, "char16_t", "kPhraseFirst", firsts);
    writeArray(out, fewPhrases ? "std::uint16_t" : "std::uint32_t", "kPhraseFirstStart", firstStarts);
    writeArray(out, "char16_t", "kPhraseText", text);
    writeArray(out, "std::uint8_t", "kPhraseReading", numbers);
    writeFile(argv[4], out.str());
    if (argc == 6) writeFile(argv[5], listing.str());

    const std::size_t bytes = starts.size() * (narrow ? 2 : 4) + text.size() * 2 + numbers.size() +
                              firsts.size() * 2 + firstStarts.size() * (fewPhrases ? 2 : 4);
    std::cout << "pinyin phrases: " << counts.entries << " entries, " << counts.phraseEntries
              << " phrase entries (" << counts.lengthMismatch << " not one syllable per character, "
              << counts.unknownChar << " with a character outside the table, " << counts.unknownReading
              << " with a reading the table does not know, " << counts.singleReading
              << " of single-reading characters, " << counts.malformed << " unreadable lines); "
              << counts.alternatives << " readings for " << best.size() << " phrases, " << counts.minority
              << " dropped as minority readings; kept " << phraseCount << " phrases, " << text.size()
              << " characters, " << bytes << " bytes of data\n";
    return 0;
}
