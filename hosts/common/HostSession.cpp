/*
 * Passes host input to the engine's event dispatcher and lifecycle changes to the application.
 * Touches and samples are refused while background_ is set, whereas frame() runs regardless.
 */
#include "HostSession.h"

#include "app/StateLine.h"

#include <engine/core/Application.h>
#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>

namespace {

engine::EventDispatcher* events() {
    return engine::Director::getInstance()->getEventDispatcher();
}

} // namespace

bool HostSession::down(float x, float y) {
    if (background_) return false;
    // An unfinished touch ends at its last position before the new one begins, so two never
    // overlap.
    if (touching_) up();
    touching_ = true;
    touchX_ = x;
    touchY_ = y;
    ++inputs_;
    // Each down takes a fresh id, starting at 1; the later move, up or cancel reuses it.
    engine::Touch t{++touchId_, {x, y}, {x, y}};
    events()->dispatchTouchBegan(t);
    return true;
}

bool HostSession::move(float x, float y) {
    if (background_) return false;
    // Still true: false is kept for the background, not for a missing touch.
    if (!touching_) return true;
    touchX_ = x;
    touchY_ = y;
    ++inputs_;
    engine::Touch t{touchId_, {x, y}, {x, y}};
    events()->dispatchTouchMoved(t);
    return true;
}

bool HostSession::up() {
    if (background_) return false;
    if (!touching_) return true;
    touching_ = false;
    ++inputs_;
    // The release carries no position of its own, so the last down or move supplies it.
    engine::Touch t{touchId_, {touchX_, touchY_}, {touchX_, touchY_}};
    events()->dispatchTouchEnded(t);
    return true;
}

bool HostSession::cancel() {
    if (background_) return false;
    if (!touching_) return true;
    touching_ = false;
    ++inputs_;
    engine::Touch t{touchId_, {touchX_, touchY_}, {touchX_, touchY_}};
    events()->dispatchTouchCancelled(t);
    return true;
}

bool HostSession::accel(double x, double y, double z) {
    if (background_) return false;
    events()->dispatchAcceleration({x, y, z, 0.0});
    return true;
}

bool HostSession::motion(double x, double y, double z) {
    motionSeen_ = true;
    return accel(x, y, z);
}

bool HostSession::shakenFrame() {
    if (background_) return false;
    if (!motionSeen_) {
        // Taking a sample also halves the jolt: a swing gives x = 0.6, 0.3, 0.15 on successive
        // frames.
        const Shaker::Sample s = shaker_.next();
        accel(s.x, s.y, s.z);
    }
    frame();
    return true;
}

void HostSession::frame() {
    engine::Director::getInstance()->drawFrame();
}

bool HostSession::background() {
    if (!launched_ || background_) return false;
    // Set before the notification, so input arriving during the callback is already refused.
    background_ = true;
    engine::Application::getInstance()->applicationDidEnterBackground();
    return true;
}

bool HostSession::foreground() {
    if (!launched_ || !background_) return false;
    background_ = false;
    ++inputs_;
    engine::Application::getInstance()->applicationWillEnterForeground();
    return true;
}

std::string HostSession::stateLine() const {
    // The leading :: selects the free function; without it this method would call itself.
    return launched_ ? ::stateLine() : "-";
}
