#pragma once

#include <map>
#include <string>

namespace engine {

class SpriteFrame;

/// Frames by name, loaded from plist texture atlases (the dictionary formats 0 to 3 that texture
/// packers write: frame rectangle, offset, rotated, source colour rectangle, source size).
class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();

    /// Loads every frame of the atlas; a malformed plist or a missing texture gives one log line
    /// naming the file and what is wrong, and no frames. Returns whether frames were added.
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    /// Null, with one log line naming the frame the first time, when there is no such frame.
    SpriteFrame* getSpriteFrameByName(const std::string& name);
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    void removeAll();
    std::size_t size() const { return frames_.size(); }
    ~SpriteFrameCache();

private:
    SpriteFrameCache() = default;
    std::map<std::string, SpriteFrame*> frames_;
    std::map<std::string, bool> reportedMissing_;
};

} // namespace engine
