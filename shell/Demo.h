#pragma once

#include <string>
#include <vector>

/// One part of the built-in demo: a script run on a fresh profile of its own.
struct DemoPart {
    std::string name;
    std::string script;
};

/// The built-in demo: a first run that the quiz sends to the light side, then one to the dark
/// side that goes on through swings, clashes, saber changes on both sides and the settings panel,
/// with numbered screenshots.
const std::vector<DemoPart>& demoParts();
