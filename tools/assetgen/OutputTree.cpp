/*
 * Sends byte vectors and copied files through the text overload of write, which makes the folders,
 * fills a temporary file and renames it over the target. Failures are thrown as exceptions, and
 * the target is not touched until the temporary file is complete.
 */
#include "OutputTree.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace assetgen {

OutputTree::OutputTree(std::filesystem::path root) : root_(std::move(root)) {}

void OutputTree::write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
    write(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void OutputTree::write(const std::string& relative, std::string_view text) const {
    std::filesystem::path target = root_ / relative;
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error)
        throw std::runtime_error("cannot create folder " + target.parent_path().string() + ": " +
                                 error.message());
    // The temporary file sits beside its target, so the rename stays within one folder.
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing before the check flushes buffered data, so one test catches a failed open, write
        // or flush.
        out.close();
        if (!out) throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, target, error);
    if (error)
        throw std::runtime_error("cannot move " + temporary.string() + " into place: " + error.message());
}

void OutputTree::copy(const std::filesystem::path& source, const std::string& relative) const {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + source.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty source counts as an error, and nothing is written for it.
    if (bytes.empty()) throw std::runtime_error("empty file " + source.string());
    write(relative, bytes);
}

} // namespace assetgen
