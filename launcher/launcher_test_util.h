/*
 * Gives a test a scratch folder that goes away with its object, plus helpers that read or write a
 * whole file byte for byte.
 */
#pragma once
// Temporary folders and small file helpers for the launcher tests.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace launcher_test {

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korv-launcher-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs the writable string; when it fails,
        // path stays empty.
        if (char* made = ::mkdtemp(tmpl.data()))
            path = made;
    }
    ~TempDir()
    {
        std::error_code ec;
        // Owner rights come back first: a folder a test made read-only could not be emptied
        // otherwise. Errors go to ec, so the destructor does not throw.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline void write_text(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

inline std::vector<uint8_t> read_bytes(const std::string& path)
{
    // A file that cannot be opened reads as empty, so a missing file and an empty one look the
    // same to the caller.
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline std::string read_text(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Names in a folder, sorted.
inline std::vector<std::string> listing(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    // The directory iterator promises no order, so sorting lets a test compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace launcher_test
