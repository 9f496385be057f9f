#include "utilities/sdl_music_player.h"

#include <QFile>
#include <QFileInfo>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>

namespace utilities {

SdlMusicPlayer::SdlMusicPlayer(QObject* parent, QStringList soundFonts)
    : QObject(parent), soundFonts_(std::move(soundFonts)) {}

SdlMusicPlayer::~SdlMusicPlayer() {
    if (!audioOpen_) return;
    Mix_HaltMusic();
    freeMusic();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

QStringList SdlMusicPlayer::soundFontCandidates() {
    return {QStringLiteral("/usr/share/sounds/sf3/default-GM.sf3"),
            QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"),
            QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2"),
            QStringLiteral("/usr/share/sounds/sf3/MuseScore_General.sf3"),
            QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2")};
}

QString SdlMusicPlayer::soundFont() const {
    for (const QString& path : soundFonts_)
        if (QFileInfo(path).isFile()) return path;
    return {};
}

bool SdlMusicPlayer::openAudio() {
    if (audioOpen_) return true;
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    Mix_Init(MIX_INIT_MID | MIX_INIT_MP3);
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    audioOpen_ = true;
    return true;
}

void SdlMusicPlayer::freeMusic() {
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
}

PlayResult SdlMusicPlayer::play(const QString& path, int loops) {
    if (!QFileInfo(path).isFile()) return PlayResult::FileMissing;
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) return PlayResult::FileMissing;
    const bool midi = probe.read(4) == "MThd";
    probe.close();
    QString font;
    if (midi) {
        font = soundFont();
        if (font.isEmpty()) return PlayResult::NoSoundFont;
    }
    if (!openAudio()) return PlayResult::NoAudioDevice;
    if (midi) Mix_SetSoundFonts(QFile::encodeName(font).constData());

    Mix_Music* next = Mix_LoadMUS(QFile::encodeName(path).constData());
    if (!next) return PlayResult::CannotPlay;
    Mix_HaltMusic();
    freeMusic();
    music_ = next;
    if (Mix_PlayMusic(music_, loops == 0 ? 1 : loops) != 0) {
        freeMusic();
        return PlayResult::CannotPlay;
    }
    return PlayResult::Playing;
}

void SdlMusicPlayer::stop() {
    if (!audioOpen_) return;
    Mix_HaltMusic();
    freeMusic();
}

bool SdlMusicPlayer::isPlaying() const { return audioOpen_ && Mix_PlayingMusic() != 0; }

}  // namespace utilities
