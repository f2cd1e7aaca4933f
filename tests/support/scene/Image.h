#pragma once
// A shot read back for pixel checks: colours, the extent and centre of what differs from the
// background, and the brightness of a rectangle.
#include <string>
#include <vector>

namespace scenetest {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

//! A rectangle of pixels, right and bottom included; empty when nothing was found.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    bool empty() const { return right < left || bottom < top; }
};

class Image {
public:
    //! An empty image (ok() false).
    Image() = default;
    //! Pixels row by row, top first.
    Image(int width, int height, std::vector<Rgb> pixels);
    //! A PNG (or any format the engine reads) through the engine's loader on a NULL device;
    //! ok() is false when it cannot be read.
    static Image Load(const std::string &path);

    bool ok() const { return width_ > 0 && height_ > 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    //! The colour at (x, y); black outside the image.
    Rgb Pixel(int x, int y) const;
    //! Every channel within `tolerance` of `colour`.
    bool IsColour(int x, int y, const Rgb &colour, int tolerance) const;

    //! Pixels with a channel more than `tolerance` away from the background.
    PixelBox Bounds(const Rgb &background, int tolerance) const;
    //! Their mean position; false when there are none.
    bool Centroid(const Rgb &background, int tolerance, double &x, double &y) const;
    //! Mean position of the pixels within `tolerance` of `colour`; false when there are none.
    bool CentroidOf(const Rgb &colour, int tolerance, double &x, double &y) const;
    //! Mean of (r + g + b) / 3 over a rectangle (clipped to the image); 0 when empty.
    double MeanBrightness(const PixelBox &box) const;

private:
    static bool Near(const Rgb &a, const Rgb &b, int tolerance);
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

} // namespace scenetest
