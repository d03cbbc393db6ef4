#pragma once

#include <functional>
#include <string>
#include <vector>

class AppHost;
struct Options;

/// One step of the built-in demo: something done to the app, a wait, then the state the app must
/// have reached and, when named, a screenshot of it.
struct DemoStep {
    std::string what;                         ///< "tap answer 2 of question 1", for the failure line
    std::function<std::string(AppHost&)> act; ///< empty when done, else why it could not be done
    double wait = 0;                          ///< seconds run after it
    std::string expected;                     ///< the state it must reach, in words
    std::function<bool(AppHost&)> reached;    ///< null: nothing to check
    std::string shot;                         ///< written under the shots folder once reached
};

/// One part of the built-in demo: steps run on a fresh profile of its own.
struct DemoPart {
    std::string name;
    std::vector<DemoStep> steps;
};

/// The built-in demo: a first run that the quiz sends to the light side, then one to the dark
/// side that goes on through swings, clashes, saber changes on both sides and the settings panel,
/// with numbered screenshots. Every tap aims at the centre of its control as laid out on the
/// screen the host has, so the demo runs at any screen size.
const std::vector<DemoPart>& demoParts();

/// Runs the part's steps in order and stops at the first one that could not be done or did not
/// reach its expected state: empty when all did, else one line naming that step. Screenshots
/// written go to `shots`.
std::string runDemoPart(AppHost& host, const DemoPart& part, const std::string& shotsDir,
                        std::vector<std::string>& shots);

/// The demo as `glowpike --headless` runs it: its folders are made and checked first, each part
/// runs on a fresh profile in a process of its own, and its temporary data folders are removed at
/// the end. Returns the exit status: 0 when every step reached its state, 1 otherwise.
int runDemo(const Options& options, const std::string& resRoot);
