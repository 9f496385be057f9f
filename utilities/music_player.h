#pragma once
// Music playback that outlives the windows that start it: the background
// music of the music window and the files of the MP3 player share one music
// stream, so starting one ends the other, and stopping stops whatever plays.

#include <QString>

namespace utilities {

enum class PlayResult {
    Playing,
    FileMissing,    // no such file
    CannotPlay,     // not a file the player can decode
    NoSoundFont,    // a MIDI file, and no General MIDI sound font installed
    NoAudioDevice,  // the system has no sound output the player can open
};

// What the user is told when a file does not play.
QString playFailureText(PlayResult result, const QString& path);

class MusicPlayer {
public:
    virtual ~MusicPlayer() = default;
    // Plays path in place of whatever plays now. loops: -1 again and again
    // until stop(), n > 0 that many times.
    virtual PlayResult play(const QString& path, int loops) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

}  // namespace utilities
