#pragma once
// The name of the file an output is written to before it takes the destination's place: short
// and of its own, so that a destination name near the system's length limit still fits.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace velmora {

inline std::filesystem::path temporaryOutputName(std::uint32_t number)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name = ".velmora-00000000.tmp";
    for (int i = 0; i < 8; ++i)
        name[9 + std::size_t(i)] = kDigits[(number >> (28 - 4 * i)) & 0xF];
    return name;
}

} // namespace velmora
