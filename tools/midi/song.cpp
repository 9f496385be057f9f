#include "song.h"

#include <algorithm>
#include <array>
#include <map>
#include <sstream>

namespace midi {

namespace {

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

[[noreturn]] void fail(int line, const std::string& what) {
    throw SongError("melodies line " + std::to_string(line) + ": " + what);
}

int number(int line, const std::string& text, int low, int high, const char* what) {
    try {
        size_t used = 0;
        const int n = std::stoi(text, &used);
        if (used == text.size() && n >= low && n <= high) return n;
    } catch (const std::exception&) {
    }
    fail(line, std::string("bad ") + what + " \"" + text + "\"");
}

// Semitones of the major scale degrees 1..7 above the tonic.
constexpr std::array<int, 8> kDegreeSemitones = {0, 0, 2, 4, 5, 7, 9, 11};

class SongBuilder {
public:
    explicit SongBuilder(Song& song) : song_(song) {}

    void addTokens(int line, const std::string& text) {
        std::istringstream in(text);
        std::string token;
        while (in >> token) addToken(line, token);
    }

    void finish(int line) {
        if (song_.notes.empty()) fail(line, "song " + song_.file + " has no notes");
        closeBar(line);
        checkBars();
        song_.passTicks = tick_;
    }

private:
    void addToken(int line, const std::string& token) {
        if (token == "|") {
            closeBar(line);
            return;
        }
        if (token == "-") {
            if (song_.notes.empty()) fail(line, "\"-\" before any note");
            song_.notes.back().ticks += kTicksPerQuarter;
            song_.notes.back().tied = true;
            tick_ += kTicksPerQuarter;
            return;
        }
        // Notes may be written together ("3_5_" is two eighths): each digit
        // starts a note, the marks after it belong to it.
        size_t start = 0;
        while (start < token.size()) {
            size_t end = start + 1;
            while (end < token.size() && (token[end] < '0' || token[end] > '9')) ++end;
            addNote(line, token.substr(start, end - start), token);
            start = end;
        }
    }

    void addNote(int line, const std::string& text, const std::string& token) {
        size_t i = 0;
        const char digit = text[i++];
        if (digit < '0' || digit > '7') fail(line, "bad note \"" + token + "\"");
        Note n;
        n.degree = digit - '0';
        int octave = 0;
        while (i < text.size() && (text[i] == '\'' || text[i] == ',')) octave += text[i++] == '\'' ? 1 : -1;
        int ticks = kTicksPerQuarter;
        while (i < text.size() && text[i] == '_') {
            ticks /= 2;
            ++i;
        }
        if (i < text.size() && text[i] == '.') {
            ticks = ticks * 3 / 2;
            ++i;
        }
        if (i != text.size() || ticks < kTicksPerQuarter / 8) fail(line, "bad note \"" + token + "\"");
        if (n.degree > 0) n.pitch = song_.tonic + kDegreeSemitones[size_t(n.degree)] + 12 * octave;
        if (n.degree > 0 && (n.pitch < 21 || n.pitch > 108))
            fail(line, "note out of range \"" + token + "\"");
        n.ticks = ticks;
        song_.notes.push_back(n);
        tick_ += ticks;
    }

    void closeBar(int line) {
        const int length = tick_ - barStart_;
        if (length == 0) return;  // a bar line at the very end, or two in a row
        song_.barStarts.push_back(barStart_);
        barLines_.push_back(line);
        barStart_ = tick_;
    }

    // Every bar fills the meter, but the first (a pick-up) and the last may be shorter.
    void checkBars() const {
        const size_t bars = song_.barStarts.size();
        for (size_t b = 0; b < bars; ++b) {
            const int end = b + 1 < bars ? song_.barStarts[b + 1] : tick_;
            const int length = end - song_.barStarts[b];
            const bool shortAllowed = b == 0 || b + 1 == bars;
            if (length == song_.barTicks() || (shortAllowed && length < song_.barTicks())) continue;
            fail(barLines_[b], "bar " + std::to_string(b + 1) + " of " + song_.file + " lasts " +
                                   std::to_string(length) + " ticks, the meter gives " +
                                   std::to_string(song_.barTicks()));
        }
    }

    Song& song_;
    int tick_ = 0;
    int barStart_ = 0;
    std::vector<int> barLines_;  // the line of each bar, for messages
};

int keyTonic(int line, const std::string& key) {
    static const std::map<std::string, int> tonics = {{"C", 60},  {"D", 62}, {"E", 64}, {"F", 65},
                                                      {"G", 67},  {"A", 57}, {"B", 59}, {"bE", 63},
                                                      {"bB", 58}, {"bA", 56}};
    const auto it = tonics.find(key);
    if (it == tonics.end()) fail(line, "bad key \"" + key + "\"");
    return it->second;
}

}  // namespace

std::vector<Song> parseSongs(const std::string& text) {
    std::vector<Song> songs;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    Song* song = nullptr;
    bool inNotes = false;
    std::vector<std::pair<int, std::string>> noteLines;
    while (std::getline(in, raw)) {
        ++line;
        const std::string s = trim(raw.substr(0, raw.find('#')));
        if (s.empty()) continue;
        const auto space = s.find_first_of(" \t");
        const std::string word = s.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : trim(s.substr(space));
        if (word == "song") {
            if (song) fail(line, "song " + song->file + " has no \"end\"");
            if (rest.empty()) fail(line, "a song needs a file name");
            songs.push_back({});
            song = &songs.back();
            song->file = rest;
            inNotes = false;
            noteLines.clear();
            continue;
        }
        if (!song) fail(line, "\"" + word + "\" outside a song");
        if (word == "end") {
            // The notes are read once the block is whole, with its key and meter.
            SongBuilder builder(*song);
            for (const auto& [n, l] : noteLines) builder.addTokens(n, l);
            builder.finish(line);
            song = nullptr;
            continue;
        }
        if (word == "|" || s[0] == '|' || (s[0] >= '0' && s[0] <= '7')) {
            inNotes = true;
            noteLines.emplace_back(line, s);
            continue;
        }
        if (inNotes) fail(line, "\"" + word + "\" after the notes");
        if (word == "title") {
            for (char c : rest)
                if (static_cast<unsigned char>(c) >= 0x80) fail(line, "titles are ASCII");
            song->title = rest;
        } else if (word == "key") {
            song->tonic = keyTonic(line, rest);
        } else if (word == "meter") {
            const auto slash = rest.find('/');
            if (slash == std::string::npos) fail(line, "bad meter \"" + rest + "\"");
            song->beatsPerBar = number(line, rest.substr(0, slash), 1, 12, "meter");
            song->beatUnit = number(line, rest.substr(slash + 1), 2, 8, "meter");
            if (song->beatUnit != 2 && song->beatUnit != 4 && song->beatUnit != 8) fail(line, "bad meter");
        } else if (word == "tempo") {
            song->tempo = number(line, rest, 30, 240, "tempo");
        } else if (word == "melody") {
            song->melodyProgram = number(line, rest, 0, 127, "program");
        } else if (word == "accompaniment") {
            song->accompanimentProgram = number(line, rest, 0, 127, "program");
        } else {
            fail(line, "unknown word \"" + word + "\"");
        }
    }
    if (song) fail(line, "song " + song->file + " has no \"end\"");
    return songs;
}

int passesFor(const Song& song, double minSeconds) {
    const double pass = song.secondsPerPass();
    int passes = 2;
    while (passes * pass < minSeconds) ++passes;
    return passes;
}

namespace {

// Events of one track, written with delta times.
class Track {
public:
    void event(int tick, std::vector<std::uint8_t> bytes) {
        events_.push_back({tick, order_++, std::move(bytes)});
    }
    void meta(int tick, std::uint8_t type, const std::string& data) {
        std::vector<std::uint8_t> b = {0xFF, type};
        appendVarLen(b, std::uint32_t(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        event(tick, std::move(b));
    }
    void note(int channel, int pitch, int velocity, int start, int length) {
        // Note-offs sort before note-ons at the same tick (order_ is kept).
        event(start, {std::uint8_t(0x90 | channel), std::uint8_t(pitch), std::uint8_t(velocity)});
        offs_.push_back({start + length, channel, pitch});
    }
    std::vector<std::uint8_t> bytes(int endTick) {
        for (const auto& off : offs_)
            events_.push_back({off.tick, -1, {std::uint8_t(0x80 | off.channel), std::uint8_t(off.pitch), 0}});
        std::stable_sort(events_.begin(), events_.end(), [](const Ev& a, const Ev& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });
        std::vector<std::uint8_t> data;
        int last = 0;
        for (const Ev& e : events_) {
            appendVarLen(data, std::uint32_t(e.tick - last));
            data.insert(data.end(), e.bytes.begin(), e.bytes.end());
            last = e.tick;
        }
        appendVarLen(data, std::uint32_t(std::max(0, endTick - last)));
        data.insert(data.end(), {0xFF, 0x2F, 0x00});
        std::vector<std::uint8_t> chunk = {'M', 'T', 'r', 'k'};
        appendBigEndian(chunk, std::uint32_t(data.size()), 4);
        chunk.insert(chunk.end(), data.begin(), data.end());
        return chunk;
    }

    static void appendVarLen(std::vector<std::uint8_t>& out, std::uint32_t value) {
        std::uint8_t buffer[5];
        int n = 0;
        buffer[n++] = value & 0x7F;
        while (value >>= 7) buffer[n++] = std::uint8_t(0x80 | (value & 0x7F));
        while (n) out.push_back(buffer[--n]);
    }
    static void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(value >> (8 * i)));
    }

private:
    struct Ev {
        int tick;
        int order;  // note-offs -1: before anything else at their tick
        std::vector<std::uint8_t> bytes;
    };
    struct Off {
        int tick;
        int channel;
        int pitch;
    };
    std::vector<Ev> events_;
    std::vector<Off> offs_;
    int order_ = 0;
};

// The triads tried for a bar, on scale degrees: I, V, IV, vi, ii.
constexpr std::array<std::array<int, 3>, 5> kChords = {
    {{1, 3, 5}, {5, 7, 2}, {4, 6, 1}, {6, 1, 3}, {2, 4, 6}}};

// The triad that holds the most of the bar's melody (the bar's first beat counts double).
const std::array<int, 3>& chordFor(const Song& song, int barStart, int barEnd) {
    std::array<int, kChords.size()> score{};
    int tick = 0;
    for (const Note& n : song.notes) {
        const int start = std::max(tick, barStart);
        const int end = std::min(tick + n.ticks, barEnd);
        if (n.degree > 0 && end > start) {
            const int weight = (end - start) + (start == barStart ? song.barTicks() / 4 : 0);
            for (size_t c = 0; c < kChords.size(); ++c)
                if (std::find(kChords[c].begin(), kChords[c].end(), n.degree) != kChords[c].end())
                    score[c] += weight;
        }
        tick += n.ticks;
        if (tick >= barEnd) break;
    }
    size_t best = 0;
    for (size_t c = 1; c < kChords.size(); ++c)
        if (score[c] > score[best]) best = c;
    return kChords[best];
}

int pitchIn(int tonic, int degree, int low) {
    int pitch = tonic + kDegreeSemitones[size_t(degree)];
    while (pitch < low) pitch += 12;
    while (pitch >= low + 12) pitch -= 12;
    return pitch;
}

}  // namespace

std::vector<std::uint8_t> midiFile(const Song& song, int passes) {
    const int totalTicks = song.passTicks * passes;
    const int endTick = totalTicks + kTicksPerQuarter;

    Track conductor;
    conductor.meta(0, 0x03, song.title);
    conductor.meta(0, 0x02, "Public domain melody");
    int log2Unit = 0;
    for (int u = song.beatUnit; u > 1; u /= 2) ++log2Unit;
    conductor.event(0, {0xFF, 0x58, 0x04, std::uint8_t(song.beatsPerBar), std::uint8_t(log2Unit), 24, 8});
    const std::uint32_t microsPerQuarter = std::uint32_t(60000000 / song.tempo);
    conductor.event(0, {0xFF, 0x51, 0x03, std::uint8_t(microsPerQuarter >> 16),
                        std::uint8_t(microsPerQuarter >> 8), std::uint8_t(microsPerQuarter)});

    Track melody;
    melody.meta(0, 0x03, "Melody");
    melody.event(0, {0xC0, std::uint8_t(song.melodyProgram)});
    melody.event(0, {0xB0, 7, 127});  // the tune in front
    Track accompaniment;
    accompaniment.meta(0, 0x03, "Accompaniment");
    accompaniment.event(0, {0xC1, std::uint8_t(song.accompanimentProgram)});
    accompaniment.event(0, {0xC2, 32});     // acoustic bass
    accompaniment.event(0, {0xB1, 7, 80});  // chords a little back
    accompaniment.event(0, {0xB2, 7, 100});

    for (int pass = 0; pass < passes; ++pass) {
        const int offset = pass * song.passTicks;
        int tick = 0;
        for (size_t i = 0; i < song.notes.size(); ++i) {
            const Note& n = song.notes[i];
            if (n.pitch >= 0) {
                // A small gap before the next note keeps repeated notes apart.
                const bool legato = n.tied || i + 1 == song.notes.size();
                const int length = legato ? n.ticks : std::max(n.ticks - n.ticks / 10, n.ticks - 48);
                const bool accent =
                    std::find(song.barStarts.begin(), song.barStarts.end(), tick) != song.barStarts.end();
                melody.note(0, n.pitch, accent ? 100 : 88, offset + tick, length);
            }
            tick += n.ticks;
        }
        for (size_t b = 0; b < song.barStarts.size(); ++b) {
            const int start = song.barStarts[b];
            const int end = b + 1 < song.barStarts.size() ? song.barStarts[b + 1] : song.passTicks;
            const auto& chord = chordFor(song, start, end);
            for (int degree : chord)
                accompaniment.note(1, pitchIn(song.tonic, degree, song.tonic - 7), 56, offset + start,
                                   end - start);
            accompaniment.note(2, pitchIn(song.tonic, chord[0], song.tonic - 24), 72, offset + start,
                               end - start);
        }
    }

    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3};
    Track::appendBigEndian(file, kTicksPerQuarter, 2);
    for (Track* t : {&conductor, &melody, &accompaniment}) {
        const auto chunk = t->bytes(endTick);
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

}  // namespace midi
