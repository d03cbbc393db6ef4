// The encoder's delay and padding around an MP3's sound: read from the LAME tag of the
// generated files, and cut from a decode that kept them (the web build's decoder does), so the
// hum loops without a gap and effects start at once. A decode that left them out is untouched.
#include "TestEngine.h"

#include <engine/platform/sdl/Mp3Gapless.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using engine::mp3::Gapless;

std::vector<unsigned char> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string audioDir() {
    return testsupport::resourceRoot() + "/res/audio";
}

TEST(Mp3Gapless, TheHumsTagGivesItsExactLength) {
    const std::vector<unsigned char> file = bytesOf(audioDir() + "/background.mp3");
    const auto g = engine::mp3::readGapless(file.data(), file.size());
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->sampleRate, 44100);
    EXPECT_EQ(g->samplesPerFrame, 1152);
    EXPECT_EQ(g->delay, 576);
    EXPECT_EQ(g->encodedSamples(), 3u * 44100u); // the generator's three-second loop
}

TEST(Mp3Gapless, TheDesktopDecoderAlreadyLeavesThePaddingOutOfEveryGeneratedSound) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    Mix_Init(MIX_INIT_MP3);
    ASSERT_EQ(Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 512, nullptr, 0), 0) << Mix_GetError();
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(audioDir())) {
        if (entry.path().extension() != ".mp3") continue;
        ++seen;
        const std::vector<unsigned char> file = bytesOf(entry.path().string());
        const auto g = engine::mp3::readGapless(file.data(), file.size());
        ASSERT_TRUE(g.has_value()) << entry.path();
        Mix_Chunk* chunk = Mix_LoadWAV(entry.path().c_str());
        ASSERT_NE(chunk, nullptr) << Mix_GetError();
        EXPECT_EQ(chunk->alen / 4, g->encodedSamples()) << entry.path();
        EXPECT_FALSE(engine::mp3::trimOf(*g, chunk->alen / 4, 44100).has_value()) << entry.path();
        Mix_FreeChunk(chunk);
    }
    EXPECT_GT(seen, 10);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(Mp3Gapless, ADecodeThatKeptThePaddingIsCutToTheSound) {
    Gapless g;
    g.sampleRate = 44100;
    g.samplesPerFrame = 1152;
    g.frames = 116;
    g.delay = 576;
    g.padding = 756;
    struct Case {
        std::size_t decoded;
        int rate;
        bool cut;
        std::size_t skip, keep;
    };
    const Case cases[] = {
        {117 * 1152, 44100, true, 1152 + 576 + 529, 132300}, // the tag frame decoded as silence too
        {116 * 1152, 44100, true, 576 + 529, 132300},
        {116 * 1152 + 3, 44100, true, 576 + 529, 132300}, // a decoder's rounding
        {132300, 44100, false, 0, 0},                     // trimmed already
        {100000, 44100, false, 0, 0},                     // some other length: left alone
        {146704, 48000, true, 2457, 144000},              // 117 frames resampled to 48 kHz
        {0, 44100, false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto t = engine::mp3::trimOf(g, c.decoded, c.rate);
        ASSERT_EQ(t.has_value(), c.cut) << c.decoded << " at " << c.rate;
        if (!t) continue;
        EXPECT_EQ(t->skip, c.skip) << c.decoded;
        EXPECT_EQ(t->keep, c.keep) << c.decoded;
    }
}

TEST(Mp3Gapless, OnlyATaggedFirstFrameCounts) {
    const std::vector<unsigned char> file = bytesOf(audioDir() + "/background.mp3");
    ASSERT_GT(file.size(), 400u);
    const auto plain = engine::mp3::readGapless(file.data(), file.size());
    ASSERT_TRUE(plain.has_value());
    // An ID3v2 tag before the first frame is stepped over.
    std::vector<unsigned char> tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
    tagged.resize(30, 0);
    tagged.insert(tagged.end(), file.begin(), file.end());
    const auto behind = engine::mp3::readGapless(tagged.data(), tagged.size());
    ASSERT_TRUE(behind.has_value());
    EXPECT_EQ(behind->encodedSamples(), plain->encodedSamples());
    // Cut short, without the tag, or not an MP3 at all: nothing is known.
    EXPECT_FALSE(engine::mp3::readGapless(file.data(), 40).has_value());
    std::vector<unsigned char> untagged = file;
    untagged[21] = 'X';
    untagged[22] = 'x';
    EXPECT_FALSE(engine::mp3::readGapless(untagged.data(), untagged.size()).has_value());
    const unsigned char wav[] = "RIFF\x24\0\0\0WAVEfmt ";
    EXPECT_FALSE(engine::mp3::readGapless(wav, sizeof wav).has_value());
    EXPECT_FALSE(engine::mp3::readGapless(nullptr, 0).has_value());
}

} // namespace
