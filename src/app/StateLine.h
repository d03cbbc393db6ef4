#pragma once

#include <string>

/// The text of a "state" trace line after its time and kind: the profile's fields and the current
/// saber, as every host prints it for `dump` (it only reads; nothing is repaired or stored).
///
///     side=1 indexSword=3 soundOn=true ... duelOn=false saber=count dooku
std::string stateLine();
