// velmora_ssim A.ppm B.ppm: the mean structural similarity (Wang et al. 2004: an 11 x 11
// Gaussian window of sigma 1.5, K1 0.01, K2 0.03) of the two pictures' luma (BT.601), over the
// positions where the window lies wholly inside. Both are binary PPMs (P6, 8 bits) of one size.

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// One brightness per pixel, row by row: the pixel (x, y) is at y * width + x, on the scale 0 to
// 255.
struct Luma {
    int width = 0;
    int height = 0;
    std::vector<double> values;
};

// The next header word, past white space and comment lines (libvips writes one).
std::string headerWord(std::istream& in)
{
    std::string word;
    // The rest of a comment's line is dropped, up to a megabyte of it, and the next word is tried.
    while (in >> word && word[0] == '#')
        in.ignore(1 << 20, '\n');
    return word;
}

// Returns false for a file that is missing, malformed or cut short; luma may then be partly filled
// and must not be used. A header word that is no number becomes 0 through atoi and is refused with
// the sizes.
bool readPpm(const char* path, Luma& luma)
{
    std::ifstream in(path, std::ios::binary);
    const std::string magic = headerWord(in);
    luma.width = std::atoi(headerWord(in).c_str());
    luma.height = std::atoi(headerWord(in).c_str());
    const int maximum = std::atoi(headerWord(in).c_str());
    if (!in || magic != "P6" || maximum != 255 || luma.width <= 0 || luma.height <= 0)
        return false;
    // Exactly one white-space byte separates the header from the pixels. Skipping more would
    // swallow pixels whose value happens to be that of a space or a newline.
    in.get();
    std::vector<unsigned char> rgb(std::size_t(luma.width) * luma.height * 3);
    if (!in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size())))
        return false;
    luma.values.resize(std::size_t(luma.width) * luma.height);
    // The three weights add up to 1, so a grey pixel of 200 keeps the luma 200.
    for (std::size_t i = 0; i < luma.values.size(); ++i)
        luma.values[i] = 0.299 * rgb[3 * i] + 0.587 * rgb[3 * i + 1] + 0.114 * rgb[3 * i + 2];
    return true;
}

constexpr int kRadius = 5;

// The weights are divided by their sum, so that the mean over an even area is the area's own
// value. Before that the centre weighs 1 and the outermost, at distance 5, about 0.004.
std::array<double, 2 * kRadius + 1> gaussian()
{
    std::array<double, 2 * kRadius + 1> weights{};
    double total = 0;
    for (int i = -kRadius; i <= kRadius; ++i)
        total += weights[i + kRadius] = std::exp(-(i * i) / (2 * 1.5 * 1.5));
    for (double& weight : weights)
        weight /= total;
    return weights;
}

// The window's weighted mean of f(x, y) at each inner position, separably.
template <class F>
std::vector<double> windowMean(int width, int height, F f)
{
    // Rows first, then columns: 11 + 11 products a position instead of 121. Width and height must
    // both exceed 10, which main checks.
    const auto weights = gaussian();
    const int innerWidth = width - 2 * kRadius;
    const int innerHeight = height - 2 * kRadius;
    // Keeps the full height, because the second pass reads rows y to y + 10 for each result row.
    // Result (x, y) belongs to the window centred on pixel (x + 5, y + 5).
    std::vector<double> across(std::size_t(innerWidth) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < innerWidth; ++x) {
            double sum = 0;
            for (int i = 0; i <= 2 * kRadius; ++i)
                sum += weights[i] * f(x + i, y);
            across[std::size_t(y) * innerWidth + x] = sum;
        }
    std::vector<double> result(std::size_t(innerWidth) * innerHeight);
    for (int y = 0; y < innerHeight; ++y)
        for (int x = 0; x < innerWidth; ++x) {
            double sum = 0;
            for (int i = 0; i <= 2 * kRadius; ++i)
                sum += weights[i] * across[std::size_t(y + i) * innerWidth + x];
            result[std::size_t(y) * innerWidth + x] = sum;
        }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    Luma a, b;
    // Readability, equal size and room for at least one window are settled here; the last also
    // keeps the final division from being by zero.
    if (argc != 3 || !readPpm(argv[1], a) || !readPpm(argv[2], b) || a.width != b.width || a.height != b.height
        || a.width <= 2 * kRadius || a.height <= 2 * kRadius) {
        std::cerr << "usage: velmora_ssim A.ppm B.ppm (binary PPMs of one size)\n";
        return 2;
    }
    const int w = a.width, h = a.height;
    const auto at = [w](const Luma& l, int x, int y) { return l.values[std::size_t(y) * w + x]; };
    const auto meanA = windowMean(w, h, [&](int x, int y) { return at(a, x, y); });
    const auto meanB = windowMean(w, h, [&](int x, int y) { return at(b, x, y); });
    const auto squareA = windowMean(w, h, [&](int x, int y) { return at(a, x, y) * at(a, x, y); });
    const auto squareB = windowMean(w, h, [&](int x, int y) { return at(b, x, y) * at(b, x, y); });
    const auto product = windowMean(w, h, [&](int x, int y) { return at(a, x, y) * at(b, x, y); });
    // About 6.5 and 58.5. They keep the quotient defined where both pictures are flat and black:
    // there it is c1 * c2 over itself, which is 1.
    const double c1 = std::pow(0.01 * 255, 2), c2 = std::pow(0.03 * 255, 2);
    double total = 0;
    for (std::size_t i = 0; i < meanA.size(); ++i) {
        const double ma = meanA[i], mb = meanB[i];
        // Variance is the mean of the squares less the square of the mean: 10 and 20 in equal
        // shares give 250 - 225 = 25. For identical pictures va, vb and cov agree, and the score
        // is 1.
        const double va = squareA[i] - ma * ma, vb = squareB[i] - mb * mb, cov = product[i] - ma * mb;
        total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
    }
    std::printf("%.5f\n", total / double(meanA.size()));
    return 0;
}
