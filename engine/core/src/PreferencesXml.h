#pragma once

#include "engine/core/KeyValueStore.h"

#include <string>
#include <utility>
#include <vector>

/// The store's file format, apart from what the store does with it: Android's shared-preferences
/// XML, read and written in document order. KeyValueStore decides when to read, write, set aside
/// or keep in memory.
namespace engine::PreferencesXml {

using Entries = std::vector<std::pair<std::string, KeyValueStore::Value>>;

/// Reads the `<map>` of `contents` into `out` in document order; on the first bad thing returns
/// what it is ("is not well-formed XML (...)", "has an unknown element <x>", ...), else empty.
std::string parse(const std::string& contents, Entries& out);

/// The whole file for `entries`, in their order: valid UTF-8, every value escaped so that it reads
/// back as it was.
std::string write(const Entries& entries);

} // namespace engine::PreferencesXml
