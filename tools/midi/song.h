#pragma once
// Songs for the background music: a melody written in numbered notation
// (jianpu) and turned into a standard MIDI file with a simple accompaniment.
//
// The note data (melodies.txt) holds one block per song:
//
//     song 51.mid                  file name in data/
//     title Mo Li Hua              track name written into the file (ASCII)
//     key E                        the note "1" (C D E F G = C4..G4, A B = A3, B3)
//     meter 2/4                    beats per bar / note value of a beat
//     tempo 66                     beats per minute
//     melody 73                    General MIDI program of the tune
//     accompaniment 48             program of the chords (the bass is 32)
//     | 3 3_5_ | 6_1'_ 1'_6_ | ... notes, as many lines as needed
//     end
//
// A note is a digit 1 to 7 (0 is a rest), then ' for each octave up or , for
// each octave down, then _ for each halving (3_ is an eighth, 3__ a sixteenth)
// and . for a dotted value. A plain digit lasts a quarter note; "-" holds the
// note before it one quarter longer. Notes may be written together, as in
// numbered notation: "3_5_" is two eighths. "|" ends a bar: every bar but the first
// (a pick-up) and the last must fill the meter exactly.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace midi {

inline constexpr int kTicksPerQuarter = 480;

struct Note {
    int degree = 0;     // 1..7, 0 for a rest
    int pitch = -1;     // MIDI note number, -1 for a rest
    int ticks = 0;      // duration
    bool tied = false;  // held on by "-" (no gap before the next note)
};

struct Song {
    std::string file;
    std::string title;
    int tonic = 60;  // MIDI note of "1"
    int beatsPerBar = 4;
    int beatUnit = 4;
    int tempo = 90;  // quarter-note beats per minute
    int melodyProgram = 0;
    int accompanimentProgram = 48;
    std::vector<Note> notes;     // one pass of the tune
    std::vector<int> barStarts;  // tick where each bar starts, first 0
    int passTicks = 0;           // length of one pass
    int barTicks() const { return beatsPerBar * kTicksPerQuarter * 4 / beatUnit; }
    double secondsPerPass() const { return passTicks / double(kTicksPerQuarter) * 60.0 / tempo; }
};

class SongError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads every song of the note data; throws SongError naming the line.
std::vector<Song> parseSongs(const std::string& text);

// The shortest a piece of background music lasts before it starts again.
inline constexpr double kMinimumSeconds = 45.0;

// How many passes make the piece last at least minSeconds (two at least).
int passesFor(const Song& song, double minSeconds);

// The standard MIDI file (format 1: a tempo track, the melody, the
// accompaniment) playing the tune `passes` times.
std::vector<std::uint8_t> midiFile(const Song& song, int passes);

}  // namespace midi
