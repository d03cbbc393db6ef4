#pragma once

#include <string>

/// The built-in demo: a script that walks through what the app does, from the first-run quiz to
/// swings, clashes, saber changes on both sides and the settings panel, with numbered screenshots.
const std::string& demoScript();
