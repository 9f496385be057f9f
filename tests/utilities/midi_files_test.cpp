// The shipped background music: standard MIDI files of at least 30 seconds,
// exactly what the generator makes from the note data.
#include "song.h"
#include "utilities/music_files.h"

#include <QFile>

#include <cstdint>
#include <map>
#include <set>

#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString sourceFile(const char* relative) { return QStringLiteral(DORVANE_SOURCE_DIR "/") + relative; }

// What a standard MIDI file holds, read on its own terms (not with the
// generator's code).
struct MidiFacts {
    bool valid = false;
    QString error;
    int format = -1;
    int tracks = 0;
    int division = 0;
    int notes = 0;  // note-ons with a velocity
    int endedTracks = 0;
    double seconds = 0;
};

MidiFacts readMidi(const QByteArray& bytes) {
    MidiFacts m;
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    auto u32 = [&](qsizetype at) {
        return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
               b[at + 3];
    };
    auto u16 = [&](qsizetype at) { return int(b[at]) << 8 | b[at + 1]; };
    if (size < 14 || bytes.left(4) != "MThd" || u32(4) != 6) {
        m.error = "no MThd header";
        return m;
    }
    m.format = u16(8);
    const int declaredTracks = u16(10);
    m.division = u16(12);
    pos = 14;
    std::map<long, std::uint32_t> tempos = {{0, 500000}};  // tick -> microseconds a quarter
    long lastTick = 0;
    while (pos < size) {
        if (pos + 8 > size || bytes.mid(pos, 4) != "MTrk") {
            m.error = "bad chunk";
            return m;
        }
        const qsizetype end = pos + 8 + u32(pos + 4);
        if (end > size) {
            m.error = "track runs past the file";
            return m;
        }
        pos += 8;
        long tick = 0;
        int status = 0;
        bool ended = false;
        while (pos < end && !ended) {
            std::uint32_t delta = 0;
            for (int i = 0; i < 4; ++i) {
                const std::uint8_t c = b[pos++];
                delta = delta << 7 | (c & 0x7F);
                if (!(c & 0x80)) break;
            }
            tick += long(delta);
            std::uint8_t first = b[pos];
            if (first == 0xFF) {
                const std::uint8_t type = b[pos + 1];
                const std::uint8_t length = b[pos + 2];  // short metas only here
                if (type == 0x51 && length == 3)
                    tempos[tick] =
                        std::uint32_t(b[pos + 3]) << 16 | std::uint32_t(b[pos + 4]) << 8 | b[pos + 5];
                if (type == 0x2F) ended = true;
                pos += 3 + length;
                continue;
            }
            if (first & 0x80) {
                status = first;
                ++pos;
            } else if (!status) {
                m.error = "data byte without a status";
                return m;
            }
            const int kind = status & 0xF0;
            const int dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (kind == 0x90 && b[pos + 1] > 0) ++m.notes;
            pos += dataBytes;
        }
        if (pos != end) {
            m.error = "track length does not match its events";
            return m;
        }
        if (ended) ++m.endedTracks;
        lastTick = std::max(lastTick, tick);
        ++m.tracks;
    }
    if (m.tracks != declaredTracks) {
        m.error = "track count does not match the header";
        return m;
    }
    // Seconds to the last event, through the tempo map.
    long from = 0;
    std::uint32_t tempo = 500000;
    for (const auto& [tick, t] : tempos) {
        if (tick > lastTick) break;
        m.seconds += double(tick - from) * tempo / m.division / 1e6;
        from = tick;
        tempo = t;
    }
    m.seconds += double(lastTick - from) * tempo / m.division / 1e6;
    m.valid = true;
    return m;
}

TEST(MidiFiles, EveryShippedFileIsAStandardMidiFileOfAtLeastThirtySeconds) {
    for (const char* name : utilities::kShippedMidiFiles) {
        const QByteArray bytes = readFile(sourceFile("data/") + QLatin1String(name));
        ASSERT_FALSE(bytes.isEmpty()) << name;
        const MidiFacts m = readMidi(bytes);
        ASSERT_TRUE(m.valid) << name << ": " << m.error.toStdString();
        EXPECT_EQ(m.format, 1) << name;
        EXPECT_EQ(m.tracks, 3) << name;  // tempo, melody, accompaniment
        EXPECT_EQ(m.endedTracks, 3) << name;
        EXPECT_EQ(m.division, 480) << name;
        EXPECT_GE(m.notes, 100) << name;
        EXPECT_GE(m.seconds, 30.0) << name;
        EXPECT_LE(m.seconds, 240.0) << name;
    }
}

TEST(MidiFiles, TheMusicWindowsNineFiles) {
    const char* expected[] = {"51.mid",  "501.mid", "75.mid",  "124.mid", "716.mid",
                              "709.mid", "524.mid", "513.mid", "359.mid"};
    std::set<QString> shipped;
    for (const char* name : utilities::kShippedMidiFiles) shipped.insert(QLatin1String(name));
    for (int k = 1; k <= utilities::kBackgroundMusicCount; ++k) {
        EXPECT_EQ(utilities::backgroundMusicFile(k), QLatin1String(expected[k - 1])) << k;
        EXPECT_TRUE(shipped.count(utilities::backgroundMusicFile(k))) << k;
    }
    EXPECT_EQ(utilities::backgroundMusicFile(0), QString());
    EXPECT_EQ(utilities::backgroundMusicFile(10), QString());
}

TEST(MidiFiles, DataHoldsExactlyWhatTheGeneratorMakes) {
    const QByteArray text = readFile(sourceFile("tools/midi/melodies.txt"));
    ASSERT_FALSE(text.isEmpty());
    const auto songs = midi::parseSongs(text.toStdString());
    std::set<std::string> files;
    for (const midi::Song& song : songs) {
        files.insert(song.file);
        const auto made = midi::midiFile(song, midi::passesFor(song, midi::kMinimumSeconds));
        const QByteArray shipped = readFile(sourceFile("data/") + QString::fromStdString(song.file));
        EXPECT_EQ(shipped, QByteArray(reinterpret_cast<const char*>(made.data()), qsizetype(made.size())))
            << song.file << " differs from the note data: build the target refresh_midi_files";
    }
    std::set<std::string> expected;
    for (const char* name : utilities::kShippedMidiFiles) expected.insert(name);
    EXPECT_EQ(files, expected);
}

TEST(MidiFiles, NotesAndTheirLengths) {
    const auto songs = midi::parseSongs(
        "song a.mid\ntitle A\nkey D\nmeter 3/4\ntempo 60\n"
        "3_5_ | 1 - 6,_1'_ | 2. 0_ 5'__ 4,__ 3_ | 1 - - |\nend\n");
    ASSERT_EQ(songs.size(), 1u);
    const midi::Song& s = songs[0];
    EXPECT_EQ(s.tonic, 62);
    EXPECT_EQ(s.barTicks(), 3 * 480);
    struct N {
        int pitch;
        int ticks;
    };
    const N expected[] = {{66, 240}, {69, 240}, {62, 960}, {59, 240}, {74, 240}, {64, 720},
                          {-1, 240}, {81, 120}, {55, 120}, {66, 240}, {62, 1440}};
    ASSERT_EQ(s.notes.size(), std::size(expected));
    for (size_t i = 0; i < s.notes.size(); ++i) {
        EXPECT_EQ(s.notes[i].pitch, expected[i].pitch) << i;
        EXPECT_EQ(s.notes[i].ticks, expected[i].ticks) << i;
    }
    EXPECT_EQ(s.barStarts, std::vector<int>({0, 480, 1920, 3360}));
    EXPECT_EQ(s.passTicks, 4800);
    EXPECT_DOUBLE_EQ(s.secondsPerPass(), 10.0);
    EXPECT_EQ(midi::passesFor(s, 45), 5);
    EXPECT_EQ(midi::passesFor(s, 1), 2);  // always at least twice
}

TEST(MidiFiles, MistakesInTheNoteDataAreRefused) {
    const std::string head = "song a.mid\ntitle A\nkey C\nmeter 4/4\ntempo 90\n";
    const std::string bad[] = {
        head + "| 1 2 3 4 | 1 2 3 | 1 2 3 4 |\nend\n",  // a short bar in the middle
        head + "| 1 2 3 4 5 |\nend\n",                  // a first bar longer than the meter
        head + "| 8 |\nend\n",                          // no such degree
        head + "| 1x |\nend\n",
        head + "- 1 |\nend\n",            // a hold before any note
        head + "| 1 2 3 4 |\n",           // no end
        head + "end\n",                   // no notes
        head + "| 1 |\ntempo 80\nend\n",  // a setting after the notes
        head + "colour blue\n| 1 |\nend\n",
        "title outside\n",
        "song a.mid\ntitle 茉莉花\n| 1 |\nend\n",  // titles are ASCII
        "song a.mid\nkey H\n| 1 |\nend\n",
        "song a.mid\nmeter 4/3\n| 1 |\nend\n",
        "song a.mid\ntempo 900\n| 1 |\nend\n",
        "song a.mid\nkey C\n| 1''''' |\nend\n",  // above the piano
    };
    for (const std::string& text : bad) EXPECT_THROW(midi::parseSongs(text), midi::SongError) << text;
}

}  // namespace
