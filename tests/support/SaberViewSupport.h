#pragma once

#include "TestEngine.h"

#include <engine/scene/Node.h>
#include <engine/servers/AudioEngine.h>

#include <memory>
#include <string>
#include <vector>

class DataProduct;
class DataProfile;
class SceneGame;

namespace testsupport {

/// One call that reached the audio backend, with every argument the app passed.
struct AudioCall {
    std::string kind; // "effect", "stop-effects", "music", "stop-music", "music-volume"
    std::string name;
    bool loop = false;
    float pitch = 0.f, pan = 0.f, gain = 0.f;
    bool releaseData = false;
    float volume = 0.f;
};

/// A silent backend that keeps every call, so tests can see pitch, pan, gain and loop flags that the
/// trace does not print.
class RecordingAudioBackend : public engine::AudioBackend {
public:
    explicit RecordingAudioBackend(std::shared_ptr<std::vector<AudioCall>> calls)
        : calls_(std::move(calls)) {}
    const char* name() const override { return "recording"; }
    void preloadEffect(const std::string&, const std::string&) override {}
    void playEffect(const std::string& name, const std::string&, bool loop, float pitch, float pan,
                    float gain) override;
    void stopAllEffects() override;
    void setEffectsVolume(float) override {}
    bool playMusic(const std::string& name, const std::string&, bool loop) override;
    void stopMusic(bool releaseData) override;
    void setMusicVolume(float volume) override;

private:
    std::shared_ptr<std::vector<AudioCall>> calls_;
};

/// A saber view on its own in a running scene, on a canvas set up as the app sets it up. Device
/// bridge calls are written into the trace as "device <call>", so one timed list shows sounds,
/// events and torch or vibration requests in the order they happened.
class SaberViewTest : public EngineTest {
protected:
    void TearDown() override;

    /// The canvas, the stored profile, a running scene, and a new view added at z-order 1, not yet
    /// shown. The trace is cleared afterwards.
    void makeView(const std::string& profileBody, int w = 1080, int h = 1920);
    /// activateFirst with the profile's current saber, then 0.2 s so the first showing is over.
    void showFirst();

    DataProduct* lightSaber(int index) const;
    DataProduct* darkSaber(int index) const;

    /// Timed trace lines of sounds, events and device calls ("0.200 effect start.mp3").
    std::vector<std::string> timeline() const;
    /// The same lines without their time.
    std::vector<std::string> untimedTimeline() const;
    /// Timeline lines stamped with the current virtual time.
    std::vector<std::string> timelineNow() const;
    /// "%.3f" of the director's clock.
    static std::string now();

    engine::Scene* scene = nullptr;
    SceneGame* view = nullptr;
    DataProfile* profile = nullptr;
    std::shared_ptr<std::vector<AudioCall>> audioCalls = std::make_shared<std::vector<AudioCall>>();
};

} // namespace testsupport
