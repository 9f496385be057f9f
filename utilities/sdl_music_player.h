#pragma once
// The music player on SDL2_mixer: MIDI through FluidSynth with the system's
// General MIDI sound font, MP3 through mpg123. The sound output is opened on
// the first play (and tried again on the next play when it failed) and
// closed when the player goes; playback runs on SDL's audio thread, so
// nothing here waits for the music.

#include "utilities/music_player.h"

#include <QObject>
#include <QString>
#include <QStringList>

struct _Mix_Music;

namespace utilities {

class SdlMusicPlayer : public QObject, public MusicPlayer {
    Q_OBJECT
public:
    // soundFonts: the General MIDI sound fonts looked for, in order.
    explicit SdlMusicPlayer(QObject* parent = nullptr, QStringList soundFonts = soundFontCandidates());
    ~SdlMusicPlayer() override;

    PlayResult play(const QString& path, int loops) override;
    void stop() override;
    bool isPlaying() const override;

    // The sound fonts looked for, in order (Debian's default-GM first).
    static QStringList soundFontCandidates();
    // The first of the player's sound fonts that exists; empty when none does.
    QString soundFont() const;

private:
    bool openAudio();
    void freeMusic();

    QStringList soundFonts_;
    bool audioOpen_ = false;
    _Mix_Music* music_ = nullptr;
};

}  // namespace utilities
