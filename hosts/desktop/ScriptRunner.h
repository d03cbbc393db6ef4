#pragma once

#include "Script.h"

#include <string>

class AppHost;

/// Runs a checked script against the host. `shot` files are written under shotsDir; a name that
/// would leave that folder (absolute, or with "..") is refused with one line.
class ScriptRunner {
public:
    ScriptRunner(AppHost& host, std::string shotsDir) : host_(host), shotsDir_(std::move(shotsDir)) {}

    /// 0 when every command ran, 1 when a shot could not be written (the rest still runs).
    int run(const Script& script);

    /// Paths of the screenshots written so far.
    const std::vector<std::string>& shots() const { return shots_; }

private:
    AppHost& host_;
    std::string shotsDir_;
    std::vector<std::string> shots_;
};
