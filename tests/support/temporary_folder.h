#pragma once
// A folder of the test's own under the system's temporary folder, removed with everything in it
// when the test is done with it.

#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The names of what stands in a folder, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// The path as UTF-8, as the conversion's messages show it.
std::string utf8(const std::filesystem::path& path);

} // namespace fixture
