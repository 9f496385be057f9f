#include "song.h"
#include "tests/utilities/env.h"
#include "utilities/music_files.h"
#include "utilities/sdl_music_player.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using utilities::PlayResult;
using utilities::SdlMusicPlayer;
using utilitiestest::ScopedEnv;

QString shipped(const QString& name) { return QStringLiteral(DORVANE_SOURCE_DIR "/data/") + name; }

// An MPEG-1 layer III file of silent frames (128 kbit/s, 44.1 kHz): about
// 26 ms a frame.
void writeSilentMp3(const QString& path, int frames) {
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x44);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < frames; ++i) f.write(frame);
}

// A MIDI file of one second: four quarter notes at 240 beats a minute.
void writeOneSecondMidi(const QString& path) {
    const auto songs = midi::parseSongs(
        "song short.mid\ntitle Short\nkey C\nmeter 4/4\ntempo 240\nmelody 0\n| 1 2 3 4 |\nend\n");
    const auto bytes = midi::midiFile(songs.at(0), 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// Waits while the player plays, up to ms; true when it still plays.
bool stillPlayingAfter(const SdlMusicPlayer& player, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (!player.isPlaying()) return false;
        QThread::msleep(20);
    }
    return player.isPlaying();
}

class MusicPlayerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

// SDL's dummy driver plays in real time to nowhere: what a machine without
// speakers but with a working player does.
class DummyAudioTest : public MusicPlayerTest {
protected:
    ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
};

TEST_F(DummyAudioTest, BackgroundMidiPlaysUntilStopped) {
    SdlMusicPlayer player;
    ASSERT_FALSE(player.soundFont().isEmpty()) << "no General MIDI sound font installed";
    EXPECT_FALSE(player.isPlaying());
    ASSERT_EQ(player.play(shipped(utilities::backgroundMusicFile(1)), -1), PlayResult::Playing);
    EXPECT_TRUE(stillPlayingAfter(player, 300));
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    player.stop();  // stopping twice is harmless
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(DummyAudioTest, PlayCountMinusOneLoopsAndOnePlaysOnce) {
    // Played once, the one-second piece is over in about four seconds (the
    // synthesizer lets its last notes die away first).
    const QString path = dir.path() + "/short.mid";
    writeOneSecondMidi(path);
    SdlMusicPlayer player;
    ASSERT_EQ(player.play(path, 1), PlayResult::Playing);
    EXPECT_FALSE(stillPlayingAfter(player, 15000)) << "a one-second piece played once ends";
    ASSERT_EQ(player.play(path, -1), PlayResult::Playing);
    EXPECT_TRUE(stillPlayingAfter(player, 5000)) << "played again and again";
    player.stop();
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(DummyAudioTest, Mp3PlaysInPlaceOfTheBackgroundMusicAndStopEndsIt) {
    const QString mp3 = dir.path() + "/silence.mp3";
    writeSilentMp3(mp3, 400);  // about ten seconds
    SdlMusicPlayer player;
    ASSERT_EQ(player.play(shipped("75.mid"), -1), PlayResult::Playing);
    ASSERT_EQ(player.play(mp3, 1), PlayResult::Playing);
    EXPECT_TRUE(stillPlayingAfter(player, 200));
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(stillPlayingAfter(player, 100));
}

TEST_F(DummyAudioTest, FilesThatDoNotPlay) {
    SdlMusicPlayer player;
    EXPECT_EQ(player.play(dir.path() + "/missing.mp3", 1), PlayResult::FileMissing);
    EXPECT_EQ(player.play(dir.path(), 1), PlayResult::FileMissing);  // a folder
    const QString text = dir.path() + "/notes.mp3";
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("these are words, not music\n");
    f.close();
    EXPECT_EQ(player.play(text, 1), PlayResult::CannotPlay);
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(DummyAudioTest, MidiWithoutASoundFont) {
    SdlMusicPlayer player(nullptr, {dir.path() + "/none.sf2"});
    EXPECT_EQ(player.play(shipped("51.mid"), -1), PlayResult::NoSoundFont);
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(MusicPlayerTest, NoAudioDeviceIsSaidAndNothingPlays) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    const QString mp3 = dir.path() + "/silence.mp3";
    writeSilentMp3(mp3, 40);
    SdlMusicPlayer player;
    EXPECT_EQ(player.play(shipped("51.mid"), -1), PlayResult::NoAudioDevice);
    EXPECT_EQ(player.play(mp3, 1), PlayResult::NoAudioDevice);
    EXPECT_FALSE(player.isPlaying());
    player.stop();
    EXPECT_FALSE(player.isPlaying());
}

TEST(PlayFailure, Texts) {
    using utilities::playFailureText;
    EXPECT_EQ(playFailureText(PlayResult::Playing, "/a.mid"), QString());
    EXPECT_EQ(playFailureText(PlayResult::FileMissing, "/m/a.mp3"),
              QStringLiteral("找不到音乐文件：/m/a.mp3"));
    EXPECT_EQ(playFailureText(PlayResult::CannotPlay, "/m/a.mp3"),
              QStringLiteral("无法播放这个文件：/m/a.mp3"));
    EXPECT_EQ(playFailureText(PlayResult::NoAudioDevice, "/m/a.mp3"),
              QStringLiteral("没有可用的声音设备，无法播放音乐。"));
    EXPECT_TRUE(
        playFailureText(PlayResult::NoSoundFont, "/a.mid").contains(QStringLiteral("timgm6mb-soundfont")));
}

}  // namespace
