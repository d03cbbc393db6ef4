/*
 * Puts one saber view into a running scene and records what it causes in two places. Audio calls
 * go with their arguments into a list that the fixture shares with the backend, while device calls
 * are emitted into the trace, from which the timeline methods pick their lines. makeView has to
 * come first, because it sets the scene, profile and view that the other methods use, and it ends
 * by clearing both records so that its own set-up does not show in them.
 */
#include "SaberViewSupport.h"

#include "data/DataProfile.h"
#include "device/DeviceCallLog.h"
#include "play/SceneGame.h"

#include <engine/core/Trace.h>
#include <engine/scene/Director.h>

#include <array>
#include <cstdio>
#include <string_view>

namespace testsupport {

void RecordingAudioBackend::playEffect(const std::string& effect, const std::string&, bool loop, float pitch,
                                       float pan, float gain) {
    AudioCall call;
    call.kind = "effect";
    call.name = effect;
    call.loop = loop;
    call.pitch = pitch;
    call.pan = pan;
    call.gain = gain;
    calls_->push_back(call);
}

void RecordingAudioBackend::stopAllEffects() {
    calls_->push_back({.kind = "stop-effects"});
}

bool RecordingAudioBackend::playMusic(const std::string& music, const std::string&, bool loop) {
    calls_->push_back({.kind = "music", .name = music, .loop = loop});
    return true;
}

void RecordingAudioBackend::stopMusic(bool releaseData) {
    calls_->push_back({.kind = "stop-music", .releaseData = releaseData});
}

void RecordingAudioBackend::setMusicVolume(float volume) {
    calls_->push_back({.kind = "music-volume", .volume = volume});
}

void SaberViewTest::TearDown() {
    // The observer is set on the class, not on an object, so it would stay in place after this
    // test if it were not removed.
    DeviceCallLog::setObserver(nullptr);
    EngineTest::TearDown();
}

void SaberViewTest::makeView(const std::string& profileBody, int w, int h) {
    setUpAppCanvas(w, h);
    writeProfile(profileBody);
    engine::AudioEngine::getInstance()->setBackend(std::make_unique<RecordingAudioBackend>(audioCalls));
    DeviceCallLog::setObserver([](const std::string& call) { engine::Trace::emit("device", call); });

    scene = engine::Scene::create();
    engine::Director::getInstance()->runWithScene(scene);
    profile = DataProfile::Instance();
    view = SceneGame::create();
    ASSERT_NE(view, nullptr);
    scene->addChild(view, 1);
    trace.clear();
    audioCalls->clear();
}

void SaberViewTest::showFirst() {
    view->activateFirst(profile->getCurrentProduct());
    frames(12);
}

DataProduct* SaberViewTest::lightSaber(int index) const {
    // A negative index becomes a huge unsigned value, so at() rejects it like one past the end.
    return profile->lightProducts.at(std::size_t(index));
}

DataProduct* SaberViewTest::darkSaber(int index) const {
    return profile->darkProducts.at(std::size_t(index));
}

namespace {
// Matches by prefix. The trailing space in "music " keeps it from taking in lines such as
// "music-stop", which have entries of their own.
bool isTimelineKind(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kinds = {
        "effect ", "effects-stop", "music ", "music-stop", "music-volume ", "event ", "device "};
    for (std::string_view kind : kinds)
        if (text.substr(0, kind.size()) == kind) return true;
    return false;
}
} // namespace

std::vector<std::string> SaberViewTest::timeline() const {
    std::vector<std::string> out;
    for (const std::string& line : trace.lines()) {
        const auto space = line.find(' ');
        // The kind begins after the first space: "0.200 effect start.mp3" is tested as "effect
        // start.mp3".
        if (space != std::string::npos && isTimelineKind(std::string_view(line).substr(space + 1)))
            out.push_back(line);
    }
    return out;
}

std::vector<std::string> SaberViewTest::untimedTimeline() const {
    std::vector<std::string> out;
    for (const std::string& line : timeline())
        out.push_back(line.substr(line.find(' ') + 1));
    return out;
}

std::vector<std::string> SaberViewTest::timelineNow() const {
    // Times are compared as text, so now() has to print them in the same form as the trace, with
    // three decimals.
    const std::string stamp = now() + " ";
    std::vector<std::string> out;
    for (const std::string& line : timeline())
        if (line.compare(0, stamp.size(), stamp) == 0) out.push_back(line);
    return out;
}

std::string SaberViewTest::now() {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", engine::Director::getInstance()->getTime());
    return text;
}

} // namespace testsupport
