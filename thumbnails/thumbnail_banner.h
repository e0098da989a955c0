#pragma once

#include <QImage>

// The picture of the list's header band, 567 x 202 pixels, drawn in code.
constexpr int kBannerWidth = 567;
constexpr int kBannerHeight = 202;

QImage makeThumbnailBanner();
