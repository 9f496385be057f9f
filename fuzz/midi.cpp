// MIDI files, which come from outside (a backup, the data folder): played as
// the music window plays them (utilities::SdlMusicPlayer: SDL_mixer with the
// system's General MIDI sound font, to SDL's dummy sound output) and stopped.
// SDL_mixer's MIDI music is FluidSynth's player, which reads the file only
// once the sound output asks for samples, on SDL's audio thread; so the
// bytes also go through a FluidSynth player as SDL_mixer sets it up, here
// asked for its samples directly, until the file has played through or for
// a few seconds of sound at most.
#include "fuzz/input_file.h"
#include "utilities/sdl_music_player.h"

#include <cstdlib>
#include <vector>

#include <fluidsynth.h>

namespace {

// Frames asked for at a time, and at most.
constexpr int kFramesPerBlock = 1024;
constexpr int kMostFrames = 44100 * 4;

void playThrough(const uint8_t* data, size_t size) {
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = new_fluid_synth(settings);
    fluid_player_t* player = new_fluid_player(synth);
    if (fluid_player_add_mem(player, data, size) == FLUID_OK && fluid_player_play(player) == FLUID_OK) {
        std::vector<short> left(kFramesPerBlock), right(kFramesPerBlock);
        for (int frames = 0; frames < kMostFrames && fluid_player_get_status(player) == FLUID_PLAYER_PLAYING;
             frames += kFramesPerBlock)
            fluid_synth_write_s16(synth, kFramesPerBlock, left.data(), 0, 1, right.data(), 0, 1);
        fluid_player_stop(player);
    }
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The synth has no sound font: every note would say so.
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, nullptr, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static utilities::SdlMusicPlayer player;
    const QString path = fuzzing::inputFile(fuzzing::bytesOf(data, size), ".mid");
    player.play(path, 1);
    player.stop();
    playThrough(data, size);
    return 0;
}
