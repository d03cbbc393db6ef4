/*
 * Plays a scripted run through the app and checks it as it goes. Each step bundles an action, a
 * wait and a predicate over the live scene and the profile; runDemoPart drives them in order and
 * turns the first miss into one line of text, with an empty string meaning success throughout.
 * runDemo prepares the folders, then runs the parts one after another, forking for each but the
 * last because the app can live only once per process. The scene and DataProfile are shared state
 * that steps change for the steps after them.
 */
#include "Demo.h"

#include "AppHost.h"
#include "DataFolder.h"
#include "Options.h"
#include "data/DataProfile.h"
#include "intro/SceneQuestions.h"
#include "intro/SceneResult.h"
#include "play/SceneMain.h"
#include "settings/SceneSettings.h"
#include "ui/ButtonCheckBox.h"
#include "ui/ButtonScale.h"

#include <engine/core/Trace.h>
#include <engine/scene/Node.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// --- What a step does ----------------------------------------------------------------------------

/// A control of the running app, found afresh at each tap; null when it is not there.
using Target = std::function<engine::Node*(SceneMain&)>;

/// Taps the centre of the target as it is laid out now, so the tap lands at any screen size.
std::function<std::string(AppHost&)> tapOn(const std::string& name, Target target) {
    // Keeps the finder rather than a node, since the steps are built before the app runs and
    // panels come and go between them. The captures are copies because the closure outlives this
    // call. Each reason returned ends up in runDemoPart's failure line.
    return [name, target](AppHost& host) -> std::string {
        SceneMain* scene = host.mainScene();
        if (!scene) return "the app's main scene is not running";
        engine::Node* node = target(*scene);
        if (!node) return "there is no " + name + " on the screen";
        if (!node->isVisibleInTree()) return "the " + name + " is hidden";
        host.tapCentre(*node);
        return {};
    };
}

// n counts from 1 and must be at least 1. With four buttons, answer(4) picks index 3 and answer(5)
// gives null, which tapOn reports as a missing control.
Target answer(int n) {
    return [n](SceneMain& s) -> engine::Node* {
        if (!s.questionsPanel || std::size_t(n) > s.questionsPanel->answerButtons.size()) return nullptr;
        return s.questionsPanel->answerButtons[std::size_t(n - 1)];
    };
}
engine::Node* takeButton(SceneMain& s) {
    return s.resultPanel ? s.resultPanel->takeButton : nullptr;
}
engine::Node* powerButton(SceneMain& s) {
    return s.powerButton;
}
engine::Node* lightSideButton(SceneMain& s) {
    return s.lightSideButton;
}
engine::Node* darkSideButton(SceneMain& s) {
    return s.darkSideButton;
}
engine::Node* duelButton(SceneMain& s) {
    return s.duelButton;
}
engine::Node* settingsButton(SceneMain& s) {
    return s.settingsButton;
}
// Only a missing panel gives null here; a panel that exists but is hidden is caught by tapOn's
// visibility check.
engine::Node* soundToggle(SceneMain& s) {
    return s.settingsPanel ? s.settingsPanel->soundCheck : nullptr;
}
engine::Node* closeSettings(SceneMain& s) {
    return s.settingsPanel ? s.settingsPanel->closeButton : nullptr;
}

// Missing resources fail the launch step itself, before its wait and its state check.
std::string launchApp(AppHost& host) {
    host.launch();
    const std::string unloaded = host.unloadedResources();
    return unloaded.empty() ? std::string() : unloaded + " could not be loaded";
}

/// Samples in g, one after another in the same frame.
std::function<std::string(AppHost&)> shake(std::vector<std::array<double, 3>> samples) {
    return [samples](AppHost& host) {
        for (const auto& s : samples)
            host.accel(s[0], s[1], s[2]);
        return std::string();
    };
}

std::string background(AppHost& host) {
    host.background();
    return {};
}

std::string foreground(AppHost& host) {
    host.foreground();
    return {};
}

// --- The states steps must reach -----------------------------------------------------------------

/// The saber the profile names, as the state line shows it ("-" for none).
std::string saberOf(AppHost& host) {
    const std::string line = host.stateLine();
    const auto at = line.find(" saber=");
    // " saber=" is 7 characters long, so the value starts at `at + 7`. It runs to the end of the
    // line because names such as "qui gon" contain spaces, so the saber has to stay the last field
    // of the state line.
    return at == std::string::npos ? std::string() : line.substr(at + 7);
}

std::function<bool(AppHost&)> questionShows(int n) {
    return [n](AppHost& host) {
        const SceneMain* s = host.mainScene();
        // questionIndex counts from 0 and n from 1: question 2 shows when the index is 1. A
        // question still in its answering state does not count as showing.
        return s && s->questionsPanel && s->questionsPanel->questionIndex == n - 1 &&
               !s->questionsPanel->answering;
    };
}

std::function<bool(AppHost&)> resultShows(int side) {
    return [side](AppHost& host) {
        const SceneMain* s = host.mainScene();
        // The quiz panel must be gone as well as the result panel present. The demo passes side 0
        // for light and 1 for dark.
        return s && s->resultPanel && !s->questionsPanel && DataProfile::Instance()->side == side;
    };
}

/// In play with the named saber, lit or not; with `duel`, duel mode on as well.
std::function<bool(AppHost&)> playing(std::string saber, bool lit, bool duel = false) {
    return [saber, lit, duel](AppHost& host) {
        const SceneMain* s = host.mainScene();
        const DataProfile* p = DataProfile::Instance();
        // Both flags are compared for equality, so leaving `duel` at its default also demands that
        // duel mode is off.
        return s && s->powerButton && !s->resultPanel && !s->questionsPanel && p->swordOpened == lit &&
               p->duelOn == duel && saberOf(host) == saber;
    };
}

std::function<bool(AppHost&)> settingsShow(bool soundOn) {
    return [soundOn](AppHost& host) {
        const SceneMain* s = host.mainScene();
        return s && s->settingsPanel && s->settingsPanel->isVisible() &&
               DataProfile::Instance()->soundOn == soundOn;
    };
}

std::function<bool(AppHost&)> both(std::function<bool(AppHost&)> a, std::function<bool(AppHost&)> b) {
    // `b` is not called when `a` is false.
    return [a, b](AppHost& host) { return a(host) && b(host); };
}

std::function<bool(AppHost&)> settingsGone() {
    return [](AppHost& host) {
        const SceneMain* s = host.mainScene();
        // A panel that was never made and one that is hidden both count as gone.
        return s && (!s->settingsPanel || !s->settingsPanel->isVisible());
    };
}

DemoStep tapStep(const std::string& name, Target target, double wait, std::string expected,
                 std::function<bool(AppHost&)> reached, std::string shot = {}) {
    // The name serves both the step's title and tapOn's messages. `expected` is only the wording
    // of a failure while `reached` is the actual check, so change the two together.
    return {"tap the " + name, tapOn(name, std::move(target)), wait, std::move(expected), std::move(reached),
            std::move(shot)};
}

/// Answers the quiz's question n with its answer a (1 to 4, top to bottom); a second later the next
/// question shows.
DemoStep answerStep(int n, int a, std::string shot = {}) {
    // Success means question n + 1 is showing, so this cannot serve the last question: the tables
    // write out the step for question 5 and check the result panel instead.
    return {"tap answer " + std::to_string(a) + " of question " + std::to_string(n),
            tapOn("answer " + std::to_string(a), answer(a)),
            1,
            "question " + std::to_string(n + 1) + " shows",
            questionShows(n + 1),
            std::move(shot)};
}

// --- Running it ----------------------------------------------------------------------------------

/// A new folder under the temporary folder; empty with `problem` set when it cannot be made.
std::string makeTempDir(const char* tag, std::string& problem) {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) {
        problem = "cannot find the temporary folder: " + ec.message();
        return {};
    }
    std::string pattern = (temp / (std::string("glowpike-") + tag + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable buffer
    // and afterwards holds the path of the new folder.
    if (!mkdtemp(pattern.data())) {
        problem = "cannot make a temporary folder in " + temp.string() + ": " + std::strerror(errno);
        return {};
    }
    return pattern;
}

/// Makes the folder when needed and writes a probe file in it; false with `problem` set when it
/// cannot take files.
bool writableFolder(const std::string& dir, std::string& problem) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        problem = "cannot make the screenshots folder " + dir + (ec ? ": " + ec.message() : std::string());
        return false;
    }
    std::string probe = (fs::path(dir) / ".glowpike-probe-XXXXXX").string();
    // mkstemp picks a name not yet taken, so the probe cannot overwrite a file already in the
    // user's folder. Creating it tests what really matters, that files can be made there.
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
        problem = "cannot write in the screenshots folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

int runPartInThisProcess(const Options& options, const std::string& resRoot, const DemoPart& part,
                         const std::string& dataDir, const std::string& shotsDir) {
    AppHost::Config config;
    config.resRoot = resRoot;
    config.dataDir = dataDir;
    // Zero means not given, and each side falls back by itself: a width of 720 alone gives 720 x
    // 1920.
    config.setScreen(options.screenWidth ? options.screenWidth : 1080,
                     options.screenHeight ? options.screenHeight : 1920);
    std::printf("demo: %s, a first run on a fresh profile\n", part.name.c_str());
    std::fflush(stdout);
    AppHost host(config);
    std::vector<std::string> shots;
    // The screenshots are listed even when a step fails, since `shots` holds the ones written up
    // to that point.
    std::string failure = runDemoPart(host, part, shotsDir, shots);
    for (const auto& s : shots)
        std::printf("  %s\n", s.c_str());
    // This flush and the one on stderr are needed when the part runs in a forked child: it ends
    // through _Exit, which need not write out buffered output.
    std::fflush(stdout);
    // Asked only when all steps passed, so a failed step keeps its own message. A run whose
    // changes were not stored still fails here.
    if (failure.empty()) failure = notKeptLine();
    if (failure.empty()) return 0;
    std::fprintf(stderr, "glowpike: demo: %s\n", failure.c_str());
    std::fflush(stderr);
    return 1;
}

} // namespace

// Steps build on each other within a part, so adding or dropping a tap shifts what later steps
// must expect. In the dark part the saber goes from kylo ren to darth maul to darth vader with two
// dark-side taps; the first light-side tap then gives anakin skywalker, and two more give obi wan
// kenobi and qui gon. A null action only waits, and a null predicate checks nothing.
const std::vector<DemoPart>& demoParts() {
    // Built once on first use and kept until the process ends, so callers may hold the reference.
    static const std::vector<DemoPart> parts{
        // The second answer of every question sums to 5: the light side.
        {"light side",
         {
             {"launch", launchApp, 1, "question 1 shows", questionShows(1), "01-quiz-question-1.png"},
             answerStep(1, 2, "02-quiz-question-2.png"),
             answerStep(2, 2, "03-quiz-question-3.png"),
             answerStep(3, 2, "04-quiz-question-4.png"),
             answerStep(4, 2, "05-quiz-question-5.png"),
             {"tap answer 2 of question 5", tapOn("answer 2", answer(2)), 1,
              "the result shows the light side", resultShows(0), "06-result-light-side.png"},
             tapStep("take-your-lightsaber button", takeButton, 1, "anakin skywalker lit",
                     playing("anakin skywalker", true), "07-anakin-ignited.png"),
         }},
        // No, To be in peace, Black, Depends, Depends sum to 7: the dark side.
        {"dark side",
         {
             {"launch", launchApp, 1, "question 1 shows", questionShows(1), {}},
             answerStep(1, 2),
             answerStep(2, 2),
             answerStep(3, 2),
             answerStep(4, 4),
             {"tap answer 2 of question 5", tapOn("answer 2", answer(2)), 1, "the result shows the dark side",
              resultShows(1), "08-result-dark-side.png"},
             tapStep("take-your-lightsaber button", takeButton, 0.25, "kylo ren lit",
                     playing("kylo ren", true), "09-kylo-ren-ignited.png"),
             {"wait for the side lasers", nullptr, 0.5, "kylo ren lit", playing("kylo ren", true),
              "10-kylo-ren-side-lasers.png"},
             {"a swing and a clash",
              shake({{0, 0, -1}, {0.6, 0, -1}, {0.6, 0, -1}, {2.1, 0, -1}}),
              0.3,
              "kylo ren lit",
              playing("kylo ren", true),
              {}},
             tapStep("dark-side button", darkSideButton, 1, "darth maul lit", playing("darth maul", true),
                     "11-darth-maul.png"),
             tapStep("dark-side button", darkSideButton, 1, "darth vader lit", playing("darth vader", true),
                     "12-darth-vader-covered.png"),
             tapStep("power button", powerButton, 0.5, "darth vader off", playing("darth vader", false),
                     "13-saber-off.png"),
             tapStep("light-side button", lightSideButton, 1, "anakin skywalker off",
                     playing("anakin skywalker", false), "14-light-side-anakin-off.png"),
             tapStep("power button", powerButton, 1, "anakin skywalker lit",
                     playing("anakin skywalker", true), "15-anakin-ignited.png"),
             tapStep("light-side button", lightSideButton, 1, "obi wan kenobi lit",
                     playing("obi wan kenobi", true)),
             tapStep("light-side button", lightSideButton, 1, "qui gon lit", playing("qui gon", true),
                     "16-qui-gon-ignited.png"),
             tapStep("duel button", duelButton, 0.5, "qui gon lit in duel mode",
                     playing("qui gon", true, true)),
             {"a clash in duel mode", shake({{0, 0, -1}, {1.8, 0.2, -1}}), 0.1, "qui gon lit in duel mode",
              playing("qui gon", true, true), "17-duel-clash.png"},
             tapStep("settings button", settingsButton, 0.1, "the settings panel shows", settingsShow(true),
                     "18-settings-sliding-in.png"),
             {"wait for the settings panel", nullptr, 0.5, "the settings panel shows", settingsShow(true),
              "19-settings.png"},
             tapStep("sound toggle", soundToggle, 0.2, "the settings panel shows the sound off",
                     settingsShow(false), "20-settings-sound-off.png"),
             tapStep("sound toggle", soundToggle, 0, "the settings panel shows the sound on",
                     settingsShow(true)),
             tapStep("settings close button", closeSettings, 1,
                     "qui gon lit in duel mode, the settings panel gone",
                     both(settingsGone(), playing("qui gon", true, true)), "21-back-to-play.png"),
             {"background", background, 0, {}, nullptr, {}},
             {"foreground", foreground, 0.5, "back in play with qui gon", settingsGone(),
              "22-after-background.png"},
         }},
    };
    return parts;
}

std::string runDemoPart(AppHost& host, const DemoPart& part, const std::string& shotsDir,
                        std::vector<std::string>& shots) {
    for (std::size_t i = 0; i < part.steps.size(); ++i) {
        const DemoStep& step = part.steps[i];
        // Steps are numbered from 1 in the message, for example "light side, step 2 (tap answer 2
        // of question 1): there is no answer 2 on the screen".
        auto failed = [&](const std::string& why) {
            return part.name + ", step " + std::to_string(i + 1) + " (" + step.what + "): " + why;
        };
        if (step.act) {
            if (const std::string why = step.act(host); !why.empty()) return failed(why);
        }
        // With a wait of 0 the state is checked straight after the action, as in the second tap on
        // the sound toggle.
        if (step.wait > 0) host.wait(step.wait);
        if (step.reached && !step.reached(host))
            return failed("did not reach its expected state: " + step.expected);
        // Taken after the check, so a saved picture shows a state that was reached. The path joins
        // `shots` only once the file is written.
        if (!step.shot.empty()) {
            const std::string path = (fs::path(shotsDir) / step.shot).string();
            if (!host.shot(path)) return failed("cannot write the screenshot " + path);
            shots.push_back(path);
        }
    }
    return {};
}

int runDemo(const Options& options, const std::string& resRoot) {
    const auto& parts = demoParts();
    // Every folder is made and checked before anything runs, so a run never starts that cannot end.
    std::string problem;
    std::vector<std::string> dataDirs;
    // Stops at the first folder that cannot be made. If all succeed, dataDirs[i] belongs to
    // parts[i]; if not, the list holds just those already made, which is what the cleanup needs.
    for (std::size_t i = 0; i < parts.size() && problem.empty(); ++i)
        if (std::string dir = makeTempDir("demo-data", problem); !dir.empty()) dataDirs.push_back(dir);
    // An empty option means a new temporary folder. Unlike the data folders it is not removed at
    // the end, because the screenshots are the result of the run and its path is printed.
    std::string shots = options.shotsDir;
    if (problem.empty()) {
        if (shots.empty())
            shots = makeTempDir("demo-shots", problem);
        else
            writableFolder(shots, problem);
    }
    auto removeDataDirs = [&] {
        for (const auto& dir : dataDirs) {
            std::error_code ec;
            // The error_code overload keeps a failed removal from throwing; the error is ignored
            // and leaves the exit status as it was.
            fs::remove_all(dir, ec);
        }
    };
    if (!problem.empty()) {
        removeDataDirs();
        std::fprintf(stderr, "glowpike: demo: %s\n", problem.c_str());
        return 1;
    }

    // Set before the first fork, so the children inherit it.
    engine::Trace::setEnabled(options.trace);
    int status = 0;
    // The app lives once per process, as on a phone: every part but the last runs in a child.
    for (std::size_t i = 0; i < parts.size() && status == 0; ++i) {
        // With two parts, the light side runs in a child and the dark side here. A failed part
        // sets `status` and ends the loop, so later parts do not start.
        if (i + 1 == parts.size()) {
            status = runPartInThisProcess(options, resRoot, parts[i], dataDirs[i], shots);
            break;
        }
        // Output still buffered at the fork would be copied into the child and could be written
        // twice.
        std::fflush(nullptr);
        const pid_t child = fork();
        // _Exit skips atexit handlers and static destructors inherited from the parent. The part's
        // AppHost is already destroyed by then, as its function has returned. The child never
        // comes back into this loop, so only the parent removes the data folders.
        if (child == 0) std::_Exit(runPartInThisProcess(options, resRoot, parts[i], dataDirs[i], shots));
        int childStatus = 0;
        // The order matters: after a failed fork `child` is -1, and waitpid would take that as any
        // child. A child killed by a signal has no exit status, so it is reported here, as it may
        // have printed nothing itself.
        if (child < 0 || waitpid(child, &childStatus, 0) < 0 || !WIFEXITED(childStatus)) {
            std::fprintf(stderr, "glowpike: demo: %s did not run to its end\n", parts[i].name.c_str());
            status = 1;
        } else if (WEXITSTATUS(childStatus) != 0) {
            status = 1; // the child has named the step
        }
    }
    // Reached on success and on failure alike, once the last part has returned and no child is
    // left using these folders.
    removeDataDirs();
    if (status == 0)
        std::printf("demo: screenshots in %s\n", shots.c_str());
    else
        std::printf("demo: stopped; the screenshots taken are in %s\n", shots.c_str());
    return status;
}
