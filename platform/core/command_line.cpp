#include "platform/core/command_line.h"

#include <sys/stat.h>

namespace platform {
namespace {

constexpr std::string_view kHelp = "--help";
constexpr std::string_view kVersion = "--version";
constexpr std::string_view kEndOfOptions = "--";

void appendByte(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0f];
}

// Length of the well-formed UTF-8 sequence of two or more bytes that starts
// at text[at], or 0 (no overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the allowed range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
    return length;
}

bool isC1Control(std::string_view text, std::size_t at, std::size_t length) {
    // U+0080 to U+009F are C2 80 to C2 9F.
    return length == 2 && static_cast<unsigned char>(text[at]) == 0xc2 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9f;
}

bool write(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

}  // namespace

std::string_view programVersion() { return DORVANE_VERSION; }

std::string shownArgument(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '\\':
                    out += "\\\\";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                default:
                    if (c < 0x20 || c == 0x7f)
                        appendByte(out, c);
                    else
                        out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceAt(text, i);
        if (length == 0 || isC1Control(text, i, length)) {
            const std::size_t n = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < n; ++k) appendByte(out, static_cast<unsigned char>(text[i + k]));
            i += n;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::optional<int> CommandLineTool::answerHelpOrVersion(const std::vector<std::string>& args,
                                                        std::FILE* out) const {
    bool help = false, version = false;
    for (const std::string& arg : args) {
        if (arg == kEndOfOptions) break;
        help = help || arg == kHelp;
        version = version || arg == kVersion;
    }
    if (!help && !version) return std::nullopt;
    bool written = true;
    if (help) {
        written = write(out, usage_);
    } else {
        const std::string line = name_ + " " + std::string(programVersion()) + "\n";
        written = write(out, line);
    }
    written = std::fflush(out) == 0 && written;
    return written ? 0 : 1;
}

std::optional<std::string> CommandLineTool::unknownOption(
    const std::vector<std::string>& args, std::initializer_list<std::string_view> known) const {
    for (const std::string& arg : args) {
        if (arg == kEndOfOptions) break;
        if (arg.size() < 2 || arg[0] != '-' || arg == kHelp || arg == kVersion) continue;
        bool isKnown = false;
        for (std::string_view k : known) isKnown = isKnown || arg == k;
        if (!isKnown) return arg;
    }
    return std::nullopt;
}

int CommandLineTool::refuse(std::string_view problem, std::FILE* err) const {
    std::string text = name_ + ": ";
    text.append(problem);
    text += "\n\n";
    write(err, text);
    printUsage(err);
    return kExitUsage;
}

void CommandLineTool::printUsage(std::FILE* stream) const {
    write(stream, usage_);
    std::fflush(stream);
}

void keepNewFilesPrivate() { ::umask(077); }

}  // namespace platform
