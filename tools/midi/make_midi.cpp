// Writes the background-music MIDI files from the note data.
// Usage: dorvane-make-midi MELODIES OUTPUT_FOLDER
// Each song is played as often as needed to last at least 45 seconds.
#include "song.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MELODIES OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        for (const midi::Song& song : midi::parseSongs(text)) {
            const int passes = midi::passesFor(song, midi::kMinimumSeconds);
            const auto bytes = midi::midiFile(song, passes);
            const std::string path = std::string(argv[2]) + "/" + song.file;
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s: %s, %d passes, %.0f s\n", song.file.c_str(), song.title.c_str(), passes,
                        passes * song.secondsPerPass());
        }
    } catch (const midi::SongError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
