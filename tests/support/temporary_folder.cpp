/*
 * Gives a test a randomly named folder that lives as long as its object, plus helpers that list a
 * folder and spell a path in UTF-8.
 */
#include "temporary_folder.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <system_error>

namespace fixture {

TemporaryFolder::TemporaryFolder()
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = base / ("velmora-test-" + std::to_string(random() % 1'000'000'000'000ULL));
        std::error_code error;
        // create_directory() returns false for a folder that already exists, so one made by
        // another run is not adopted; the loop draws a new number instead.
        if (std::filesystem::create_directory(path_, error))
            return;
    }
    throw std::runtime_error("fixture: cannot create a folder under " + utf8(base));
}

TemporaryFolder::~TemporaryFolder()
{
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    // The characters are copied one by one because u8string() yields char8_t, not char.
    return {text.begin(), text.end()};
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace fixture
