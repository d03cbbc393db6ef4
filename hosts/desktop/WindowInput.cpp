/*
 * Sorts SDL events into calls on WindowActions, jolts for the shaker and flags the owner polls.
 * Key jolts reach the shaker at once, while right-drag travel is summed until nextSample collects
 * it. A frame's events therefore go through handle first, and nextSample follows once, since it
 * empties the sums.
 */
#include "WindowInput.h"

void MouseShake::press(int x, int y) {
    held_ = true;
    lastX_ = x;
    lastY_ = y;
}

void MouseShake::motion(int x, int y) {
    if (!held_) return;
    // Steps add up across events: a press at (100, 200), then motion to (110, 190) and (130, 180),
    // gives sumX_ 30 and sumY_ 20.
    sumX_ += x - lastX_;
    sumY_ += lastY_ - y; // the frame's y runs down, the phone's up
    lastX_ = x;
    lastY_ = y;
    moved_ = true;
}

// Goes by moved_ and not by held_, so a drag released before the frame ends still counts. Both
// axes are divided by the height: in a 720-pixel frame, 72 pixels of travel either way give 0.1.
bool MouseShake::take(Shaker::Jolt& out) {
    if (!moved_) return false;
    // The mouse's speed in frame heights per frame, as the phone's jolt.
    out = Shaker::forDrag(double(sumX_) / double(frameHeight_), double(sumY_) / double(frameHeight_));
    moved_ = false;
    sumX_ = sumY_ = 0;
    return true;
}

void WindowInput::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        quit_ = true;
        break;
    case SDL_KEYDOWN:
        // Held keys repeat, which would flip the toggles back and forth and pile up jolts.
        if (!e.key.repeat) key(e.key.keysym);
        break;
    case SDL_WINDOWEVENT:
        redraw_ = true; // exposed, resized, shown again: the window needs its picture
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) actions_.setBackground(true);
        if (e.window.event == SDL_WINDOWEVENT_RESTORED) actions_.setBackground(false);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (help_) {
            help_ = false; // the help is on top: the click is its own, nothing under it hears it
        } else if (e.button.button == SDL_BUTTON_LEFT) {
            // Stays false when the app turns the touch down, so the moves and the release that
            // follow are not sent.
            fingerDown_ = actions_.touchDown(e.button.x, e.button.y);
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
            mouseShake_.press(e.button.x, e.button.y);
        }
        break;
    case SDL_MOUSEMOTION:
        if (fingerDown_) actions_.touchMove(e.motion.x, e.motion.y);
        mouseShake_.motion(e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && fingerDown_) {
            fingerDown_ = false;
            actions_.touchUp();
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
            mouseShake_.release();
        }
        break;
    default:
        break;
    }
}

Shaker::Sample WindowInput::nextSample() {
    // The drag's jolt goes in before the sample is drawn, so that it can count in this frame.
    if (Shaker::Jolt j{}; mouseShake_.take(j)) shaker_.jolt(j);
    return shaker_.next();
}

// The flag starts true, so the first call asks for a picture even before any window event.
bool WindowInput::takeRedraw() {
    const bool r = redraw_;
    redraw_ = false;
    return r;
}

void WindowInput::key(const SDL_Keysym& keysym) {
    // '?' arrives as shift and '/' on most layouts.
    const SDL_Keycode key =
        keysym.sym == SDLK_SLASH && (keysym.mod & KMOD_SHIFT) != 0 ? SDLK_QUESTION : keysym.sym;
    switch (key) {
    case SDLK_ESCAPE:
        quit_ = true;
        break;
    case SDLK_SPACE:
        shaker_.jolt(Shaker::kSwing);
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        shaker_.jolt(Shaker::kImpact);
        break;
    case SDLK_b:
        actions_.toggleBackground();
        break;
    case SDLK_p:
        actions_.control(WindowControl::Power);
        break;
    case SDLK_l:
        actions_.control(WindowControl::LightSide);
        break;
    case SDLK_d:
        actions_.control(WindowControl::DarkSide);
        break;
    case SDLK_u:
        actions_.control(WindowControl::Duel);
        break;
    case SDLK_s:
        actions_.control(WindowControl::Settings);
        break;
    case SDLK_h:
    case SDLK_QUESTION:
        help_ = !help_;
        break;
    case SDLK_F11:
        actions_.toggleFullscreen();
        break;
    default:
        break;
    }
}
