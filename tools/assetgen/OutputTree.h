#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace assetgen {

/// The resource root being generated: writes files under it, making folders as needed, and
/// replaces each file atomically so that a build interrupted halfway leaves no torn asset.
class OutputTree {
public:
    explicit OutputTree(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    /// Writes bytes to root/relative; throws std::runtime_error naming the file on failure.
    void write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const;
    void write(const std::string& relative, std::string_view text) const;

    /// Copies an existing file (a font from the system) to root/relative.
    void copy(const std::filesystem::path& source, const std::string& relative) const;

private:
    std::filesystem::path root_;
};

} // namespace assetgen
