/*
 * Holds a picture as a row-by-row list of colours and measures it for tests. Load decodes a file
 * through a short-lived engine device and copies the pixels out, so the result does not depend on
 * the engine afterwards. The measuring methods walk the pixels and compare channels through Near,
 * which sets one tolerance rule for them; an empty image gives them nothing to walk, so they
 * report that nothing was found.
 */
#include "Image.h"

#include <irrlicht.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace scenetest {

Image::Image(int width, int height, std::vector<Rgb> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
    // The size and the pixel count must agree, or the image becomes empty: 4 x 3 with 11 pixels
    // ends as 0 x 0. Pixel relies on this, as its bounds check uses the size alone.
    if (width_ <= 0 || height_ <= 0 ||
        pixels_.size() != static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {
        width_ = 0;
        height_ = 0;
        pixels_.clear();
    }
}

Image Image::Load(const std::string &path) {
    irr::SIrrlichtCreationParameters parameters;
    // The null driver renders nothing but still offers the engine's image loaders.
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice *device = irr::createDeviceEx(parameters);
    if (device == nullptr) {
        return Image();
    }
    Image result;
    irr::video::IImage *image = device->getVideoDriver()->createImageFromFile(path.c_str());
    if (image != nullptr) {
        const irr::core::dimension2du size = image->getDimension();
        std::vector<Rgb> pixels;
        pixels.reserve(static_cast<std::size_t>(size.Width) * size.Height);
        for (irr::u32 y = 0; y < size.Height; ++y) {
            for (irr::u32 x = 0; x < size.Width; ++x) {
                const irr::video::SColor c = image->getPixel(x, y);
                pixels.push_back({static_cast<int>(c.getRed()), static_cast<int>(c.getGreen()),
                                  static_cast<int>(c.getBlue())});
            }
        }
        result =
            Image(static_cast<int>(size.Width), static_cast<int>(size.Height), std::move(pixels));
        image->drop();
    }
    // The image and its driver belong to this device, so the pixels are copied out before it goes.
    device->drop();
    return result;
}

Rgb Image::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return Rgb();
    }
    // Rows follow each other without gaps: in an image 640 wide, (3, 2) is at 2 * 640 + 3 = 1283.
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
}

bool Image::Near(const Rgb &a, const Rgb &b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

bool Image::IsColour(int x, int y, const Rgb &colour, int tolerance) const {
    // Pixel answers black outside the image, so without this check a point off the edge would
    // match a dark colour.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return false;
    }
    return Near(Pixel(x, y), colour, tolerance);
}

PixelBox Image::Bounds(const Rgb &background, int tolerance) const {
    // The box starts inside out, so the first differing pixel sets all four edges. Pixels at (3,
    // 5) and (7, 2) give left 3, top 2, right 7, bottom 5; with none, right stays -1 and the box
    // is empty.
    PixelBox box{width_, height_, -1, -1};
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (!Near(Pixel(x, y), background, tolerance)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box.empty() ? PixelBox() : box;
}

bool Image::Centroid(const Rgb &background, int tolerance, double &x, double &y) const {
    double sumX = 0.0;
    double sumY = 0.0;
    long count = 0;
    for (int py = 0; py < height_; ++py) {
        for (int px = 0; px < width_; ++px) {
            if (!Near(Pixel(px, py), background, tolerance)) {
                sumX += px;
                sumY += py;
                ++count;
            }
        }
    }
    if (count == 0) {
        // x and y keep the caller's values here, which also avoids a division by zero.
        return false;
    }
    x = sumX / static_cast<double>(count);
    y = sumY / static_cast<double>(count);
    return true;
}

// The counterpart of Centroid: matching pixels count instead of differing ones. Each weighs the
// same, so matches at (2, 0) and (4, 2) give (3, 1).
bool Image::CentroidOf(const Rgb &colour, int tolerance, double &x, double &y) const {
    double sumX = 0.0;
    double sumY = 0.0;
    long count = 0;
    for (int py = 0; py < height_; ++py) {
        for (int px = 0; px < width_; ++px) {
            if (Near(Pixel(px, py), colour, tolerance)) {
                sumX += px;
                sumY += py;
                ++count;
            }
        }
    }
    if (count == 0) {
        return false;
    }
    x = sumX / static_cast<double>(count);
    y = sumY / static_cast<double>(count);
    return true;
}

double Image::MeanBrightness(const PixelBox &box) const {
    // Both ends are included, so the last valid column is width_ - 1. A box from -5 to 4 is cut to
    // 0..4, five columns, and the mean divides by the clipped area.
    const int left = std::max(box.left, 0);
    const int top = std::max(box.top, 0);
    const int right = std::min(box.right, width_ - 1);
    const int bottom = std::min(box.bottom, height_ - 1);
    if (right < left || bottom < top) {
        return 0.0;
    }
    double sum = 0.0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const Rgb c = Pixel(x, y);
            sum += (c.r + c.g + c.b) / 3.0;
        }
    }
    return sum / (static_cast<double>(right - left + 1) * (bottom - top + 1));
}

} // namespace scenetest
