#pragma once
// The background music of the music window: the MIDI file of each of its
// nine radio buttons, all in the data folder.

#include <QString>

#include <array>

namespace utilities {

inline constexpr int kBackgroundMusicCount = 9;
// File name of 音乐k (k = 1 to 9).
QString backgroundMusicFile(int k);
// The name of the tune 音乐k plays ("茉莉花" ...); empty outside 1 to 9.
QString backgroundMusicTitle(int k);

// Every MIDI file shipped in data/ (the nine above and one more).
inline constexpr std::array<const char*, 10> kShippedMidiFiles = {"51.mid",  "53.mid",  "75.mid",  "124.mid",
                                                                  "359.mid", "501.mid", "513.mid", "524.mid",
                                                                  "709.mid", "716.mid"};

}  // namespace utilities
