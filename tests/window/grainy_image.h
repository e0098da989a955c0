#pragma once
// A picture that costs the encoder what a photograph's detail does, so that the quality and the
// size limit make a difference: grain over a gradient, the same for the same seed.

#include "jpeg_fixture.h"

#include <algorithm>
#include <cstdint>
#include <random>

inline fixture::Image grainyImage(int width, int height, unsigned seed)
{
    fixture::Image image = fixture::gradient(width, height);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-40, 40);
    for (std::uint8_t& sample : image.samples)
        sample = std::uint8_t(std::clamp(int(sample) + grain(random), 0, 255));
    return image;
}
