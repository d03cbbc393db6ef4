// The window's input without a display: what its events ask of the app, the help's clicks and the
// right drag's jolt.
#include "WindowInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// What the input asked for, one word each.
class Recorder : public WindowActions {
public:
    // The answer tells the input whether the app took the finger. The call is recorded either way,
    // so a refused press still leaves its "down" line.
    bool touchDown(int x, int y) override {
        said.push_back("down " + std::to_string(x) + " " + std::to_string(y));
        return takesTouches;
    }
    void touchMove(int x, int y) override {
        said.push_back("move " + std::to_string(x) + " " + std::to_string(y));
    }
    void touchUp() override { said.push_back("up"); }
    // The control is written as its enumerator's number, so the texts the key test compares depend
    // on the order in which WindowControl declares them.
    void control(WindowControl which) override { said.push_back("control " + std::to_string(int(which))); }
    void toggleBackground() override { said.push_back("toggle background"); }
    void setBackground(bool background) override { said.push_back(background ? "background" : "foreground"); }
    void toggleFullscreen() override { said.push_back("fullscreen"); }

    std::vector<std::string> said;
    bool takesTouches = true;
};

SDL_Event button(Uint32 type, Uint8 which, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Positions are absolute and xrel and yrel are not set, so the travel the drag tests expect is
// worked out from the differences between successive positions.
SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event key(SDL_Keycode sym, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// Travel is measured against this height: 36 pixels are 36 / 720 = 0.05 of it, which at 20 g per
// height gives 1 g.
constexpr int kFrameH = 720;

// The same three events are sent twice. The first time, the motion and the release must be
// swallowed along with the press that closes the help; the second time, all three must get
// through.
TEST(WindowInputHelp, WhileTheHelpShowsAClickClosesItAndReachesNothingUnderIt) {
    Recorder app;
    WindowInput input(app, kFrameH);
    input.handle(key(SDLK_h));
    ASSERT_TRUE(input.helpShown());
    input.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 81, 435));
    input.handle(motion(90, 440));
    input.handle(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 90, 440));
    EXPECT_FALSE(input.helpShown());
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(app.said.empty()) << app.said.front();

    // Closed, the next click is the finger's again.
    input.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 81, 435));
    input.handle(motion(90, 440));
    input.handle(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 90, 440));
    EXPECT_EQ(app.said, (std::vector<std::string>{"down 81 435", "move 90 440", "up"}));
}

TEST(WindowInputHelp, ARightClickClosesTheHelpWithoutShakingAndQuestionMarkOpensIt) {
    Recorder app;
    WindowInput input(app, kFrameH);
    // A question mark arrives as the slash key with Shift held, since the key symbol names the
    // unshifted key.
    input.handle(key(SDLK_SLASH, KMOD_LSHIFT));
    ASSERT_TRUE(input.helpShown());
    input.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 100, 100));
    // Had the press begun a drag, these 200 pixels would read as 200 / 720 * 20, about 5.6,
    // instead of exactly 0.
    input.handle(motion(300, 100));
    EXPECT_FALSE(input.helpShown());
    EXPECT_EQ(input.nextSample().x, 0.0) << "the closing click started no drag";
}

TEST(WindowInputHelp, AFingerTheAppRefusedIsNotLifted) {
    Recorder app;
    // Set before the press, because the refusal is the return value of touchDown. The press is
    // still recorded, but neither the motion nor the release may follow it.
    app.takesTouches = false; // in the background
    WindowInput input(app, kFrameH);
    input.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10));
    input.handle(motion(20, 20));
    input.handle(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 20, 20));
    EXPECT_EQ(app.said, (std::vector<std::string>{"down 10 10"}));
}

struct DragCase {
    const char* label;
    std::vector<std::pair<int, int>> moves; ///< one frame's motion events after the press at (100, 400)
    double expectX, expectY;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DragCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.label;
}

class WindowInputDrag : public ::testing::TestWithParam<DragCase> {};

// All of a case's motions are handled before the one nextSample call, so the sample must hold
// their sum. In ThreeEventsSum the pointer goes from (100, 400) to (160, 380): x is 60 / 720 * 20,
// about 1.67, and y is 20 / 720 * 20, about 0.56, positive because the pointer went up.
TEST_P(WindowInputDrag, TheJoltIsTheWholeFramesTravel) {
    const DragCase& c = GetParam();
    Recorder app;
    WindowInput input(app, kFrameH);
    input.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 100, 400));
    for (auto [x, y] : c.moves)
        input.handle(motion(x, y));
    const Shaker::Sample s = input.nextSample();
    EXPECT_NEAR(s.x, c.expectX, 1e-9);
    EXPECT_NEAR(s.y, c.expectY, 1e-9);
    // Compared exactly, since no case, NoMotion included, may change z.
    EXPECT_EQ(s.z, -1.0);
    EXPECT_TRUE(app.said.empty()) << "a drag is no touch";
}

// 20 g for a frame height per frame; y up on the phone, down on the screen.
INSTANTIATE_TEST_SUITE_P(Cases, WindowInputDrag,
                         ::testing::Values(DragCase{"OneEvent", {{136, 400}}, 36.0 / 720 * 20, 0},
                                           DragCase{"ThreeEventsSum",
                                                    {{110, 400}, {130, 390}, {160, 380}},
                                                    60.0 / 720 * 20,
                                                    20.0 / 720 * 20},
                                           DragCase{"ThereAndBackIsStill", {{200, 400}, {100, 400}}, 0, 0},
                                           DragCase{"NoMotion", {}, 0, 0}),
                         [](const auto& tested) { return std::string(tested.param.label); });

// The parameterized suite is registered as Cases/WindowInputDrag, so this plain test can use the
// bare name beside it.
TEST(WindowInputDrag, EachFrameHasItsOwnTravelAndReleasingEndsTheDrag) {
    Recorder app;
    WindowInput input(app, kFrameH);
    input.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 0, 0));
    input.handle(motion(72, 0));
    input.handle(motion(144, 0));
    // Both motions fall in one frame: 144 / 720 * 20 = 4.
    EXPECT_NEAR(input.nextSample().x, 4.0, 1e-9);
    input.handle(motion(180, 0));
    EXPECT_NEAR(input.nextSample().x, 1.0, 1e-9) << "this frame's 36 pixels, not the last frame's again";
    input.handle(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 180, 0));
    input.handle(motion(900, 0));
    // The 720 pixels moved after the release would have read as 20. Instead the previous sample of
    // 1.0 is halved.
    EXPECT_NEAR(input.nextSample().x, 0.5, 1e-9) << "released: the phone only settles";
}

TEST(WindowInputKeys, KeysAndTheWindowsEventsAskForWhatTheyStandFor) {
    Recorder app;
    WindowInput input(app, kFrameH);
    // The first five keys give controls 0 to 4 in this order, so the list must stay in step with
    // the expected texts below.
    for (SDL_Keycode k : {SDLK_p, SDLK_l, SDLK_d, SDLK_u, SDLK_s, SDLK_b, SDLK_F11})
        input.handle(key(k));
    input.handle(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    input.handle(windowEvent(SDL_WINDOWEVENT_RESTORED));
    EXPECT_EQ(app.said,
              (std::vector<std::string>{"control 0", "control 1", "control 2", "control 3", "control 4",
                                        "toggle background", "fullscreen", "background", "foreground"}));
    // Taking the redraw request also clears it, so the second call finds nothing.
    EXPECT_TRUE(input.takeRedraw());
    EXPECT_FALSE(input.takeRedraw());
    // Checked before Escape is sent, to show that none of the earlier events ended the app.
    EXPECT_FALSE(input.quit());
    input.handle(key(SDLK_ESCAPE));
    EXPECT_TRUE(input.quit());
}

TEST(WindowInputKeys, SpaceIsOneSwingsJoltAndARepeatedKeyIsNoNewPress) {
    Recorder app;
    WindowInput input(app, kFrameH);
    input.handle(key(SDLK_SPACE));
    EXPECT_EQ(input.nextSample().x, Shaker::kSwing.x);
    SDL_Event repeat = key(SDLK_SPACE);
    repeat.key.repeat = 1;
    input.handle(repeat);
    // A repeat taken for a new press would read the full kSwing.x again. Half of it shows the same
    // settling as after a released drag.
    EXPECT_EQ(input.nextSample().x, Shaker::kSwing.x / 2) << "settling, not jolted again";
}

} // namespace
