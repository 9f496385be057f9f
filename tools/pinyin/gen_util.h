#pragma once
// Small helpers the pinyin table generators share: failing with a message,
// splitting fields, decoding UTF-8 and replacing an output file whole.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace gen {

// The generator's name, put before every failure message.
inline const char* toolName = "generator";

[[noreturn]] inline void fail(const std::string& what) {
    std::cerr << toolName << ": " << what << '\n';
    std::exit(1);
}

// The non-empty pieces of s between separators.
inline std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    for (char ch : s) {
        if (ch == sep) {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Decodes UTF-8; fails on malformed input.
inline std::vector<char32_t> decodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            fail("malformed UTF-8 in \"" + s + "\"");
        }
        if (i + extra >= s.size() && extra > 0) fail("truncated UTF-8 in \"" + s + "\"");
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) fail("malformed UTF-8 in \"" + s + "\"");
            cp = (cp << 6) | (c & 0x3F);
        }
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

// Writes beside the target, then renames, so an interrupted run leaves no
// half-written file that looks up to date.
inline void writeFile(const std::string& target, const std::string& text) {
    {
        std::ofstream file(target + ".part", std::ios::binary);
        file << text;
        if (!file) fail("cannot write " + target);
    }
    if (std::rename((target + ".part").c_str(), target.c_str()) != 0) fail("cannot write " + target);
}

}  // namespace gen
