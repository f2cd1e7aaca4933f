/*
 * Cuts a picture too large for one texture into tiles and works out which tiles cover a requested
 * part of it. The constructor takes over the pixels, Make is then called again and again to upload
 * tiles within a time limit, and Pieces maps a range onto the tiles made so far. The pixels are
 * handed off for release once the last tile exists. ShownPicture gives callers the same answers
 * for a tiled picture and a plain texture, while ShrinkToOneTexture takes the other way and scales
 * the pixels down.
 */
#include "scene/PictureTiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/ReleaseLater.h"
#include "scene/GuardedImageLoader.h"

namespace qorv {

namespace {

// Rounds up: a side of kSide gives 1 tile, kSide + 1 gives 2, and 0 gives none.
std::uint32_t TilesAcross(std::uint32_t side) {
    return (side + PictureTiles::kSide - 1) / PictureTiles::kSide;
}

// The pieces of [from, to] (fractions of a side of `side` pixels) that fall in each tile along
// it: the tile, where the piece lies in [from, to] and where in the tile.
struct Span {
    std::uint32_t tile;
    float at1, at2; // in [from, to], as fractions of it
    float in1, in2; // in the tile, as fractions of it
};

// With a side of 1.5 kSide and the range 0.5 to 1, tile 0 ends at 2/3: it fills 0 to 1/3 of the
// range from its own 0.75 to 1, and tile 1 fills the rest from 0 to 1. Parts of the range outside
// 0 to 1 get no span.
std::vector<Span> Spans(std::uint32_t side, float from, float to) {
    std::vector<Span> spans;
    // Written as a negation so that a NaN limit also ends here, as an empty or reversed range
    // does.
    if (side == 0 || !(to > from)) {
        return spans;
    }
    const double length = to - from;
    for (std::uint32_t tile = 0; tile < TilesAcross(side); ++tile) {
        const double start = static_cast<double>(tile) * PictureTiles::kSide / side;
        // The last tile stops at the picture's side, so fractions in it refer to its real,
        // possibly shorter, length.
        const double end =
            static_cast<double>(std::min(side, (tile + 1) * PictureTiles::kSide)) / side;
        const double a = std::max<double>(from, start), b = std::min<double>(to, end);
        if (b <= a) {
            continue;
        }
        const double tileLength = end - start;
        spans.push_back(Span{tile, static_cast<float>((a - from) / length),
                             static_cast<float>((b - from) / length),
                             static_cast<float>((a - start) / tileLength),
                             static_cast<float>((b - start) / tileLength)});
    }
    return spans;
}

} // namespace

bool PictureTiles::Wanted(std::uint32_t width, std::uint32_t height) {
    // Widened before multiplying, as 65536 x 65536 would wrap to 0 in 32 bits. A picture of
    // exactly kLeastBytes still counts as one texture.
    return static_cast<std::uint64_t>(width) * height * 4 > kLeastBytes;
}

// The tile list has its full length from the start, filled with nulls, so Tile and Pieces can be
// called before Make is done.
PictureTiles::PictureTiles(const std::string &name, platform::Picture picture)
    : m_name(name), m_width(picture.width), m_height(picture.height),
      m_columns(TilesAcross(picture.width)), m_rows(TilesAcross(picture.height)),
      m_picture(std::move(picture)),
      m_tiles(static_cast<std::size_t>(m_columns) * m_rows, nullptr) {}

PictureTiles::~PictureTiles() {
    // Pixels remain here only when Make never finished; they take the same deferred release as
    // there.
    if (!m_picture.argb.empty()) {
        auto pixels = std::make_shared<platform::PixelBuffer>(std::move(m_picture.argb));
        platform::ReleaseLater(std::move(pixels));
    }
}

std::string PictureTiles::TileName(std::uint32_t column, std::uint32_t row) const {
    // The name is the tile's key in the driver's texture cache, so Make can find a tile uploaded
    // earlier under the same picture name.
    return m_name + "#tile " + std::to_string(column) + "," + std::to_string(row);
}

irr::video::ITexture *PictureTiles::Tile(std::uint32_t column, std::uint32_t row) const {
    if (column >= m_columns || row >= m_rows) {
        return nullptr;
    }
    // Tiles lie row by row; one not made yet is null, as is one outside the grid.
    return m_tiles[static_cast<std::size_t>(row) * m_columns + column];
}

// True once every tile exists. False means either that time ran out, so call again, or that it
// failed; a failure is kept in m_failed and later calls give up at once.
bool PictureTiles::Make(irr::video::IVideoDriver *driver,
                        std::chrono::steady_clock::time_point until) {
    if (m_failed || driver == nullptr) {
        m_failed = true;
        return false;
    }
    bool first = true;
    // The first tile ignores the time limit, so even a call that comes too late makes progress.
    while (m_made < m_tiles.size() && (first || std::chrono::steady_clock::now() < until)) {
        first = false;
        // With 3 columns, a count of 4 made tiles leads to column 1, row 1.
        const std::uint32_t column = static_cast<std::uint32_t>(m_made % m_columns);
        const std::uint32_t row = static_cast<std::uint32_t>(m_made / m_columns);
        const std::uint32_t left = column * kSide, top = row * kSide;
        const irr::core::dimension2du size(std::min(kSide, m_width - left),
                                           std::min(kSide, m_height - top));
        const std::string name = TileName(column, row);
        irr::video::ITexture *texture = driver->findTexture(name.c_str());
        // A cached texture of another size cannot be this tile, so it is built anew.
        if (texture == nullptr || texture->getOriginalSize() != size) {
            texture = nullptr;
            irr::video::IImage *image = nullptr;
            try {
                image = driver->createImage(irr::video::ECF_A8R8G8B8, size);
                // The copy below assumes rows packed without padding; any other pitch leaves the
                // texture null and ends in failure.
                if (image != nullptr && image->getPitch() == size.Width * 4) {
                    auto *to = static_cast<unsigned char *>(image->lock());
                    // Source rows are m_width pixels apart, while the tile's are only size.Width
                    // apart.
                    const std::uint32_t *from =
                        m_picture.argb.data() + static_cast<std::size_t>(top) * m_width + left;
                    for (std::uint32_t y = 0; y < size.Height; ++y) {
                        std::memcpy(to + static_cast<std::size_t>(y) * size.Width * 4,
                                    from + static_cast<std::size_t>(y) * m_width,
                                    static_cast<std::size_t>(size.Width) * 4);
                    }
                    image->unlock();
                    texture = driver->addTexture(name.c_str(), image);
                }
            } catch (const std::bad_alloc &) {
                texture = nullptr;
            }
            // Gives back the reference createImage returned; the image is declared outside the try
            // so that this also happens after a failed allocation.
            if (image != nullptr) {
                image->drop();
            }
        }
        if (texture == nullptr) {
            m_failed = true;
            return false;
        }
        m_tiles[m_made++] = texture;
    }
    if (m_made < m_tiles.size()) {
        return false;
    }
    if (!m_picture.argb.empty()) {
        // Hundreds of MB given back take a frame's time.
        auto pixels = std::make_shared<platform::PixelBuffer>(std::move(m_picture.argb));
        // Makes the buffer empty whatever the move left in it, since emptiness is what stops a
        // second release.
        m_picture.argb.clear();
        platform::ReleaseLater(std::move(pixels));
    }
    return true;
}

// Pairs each vertical span with each horizontal one. Tiles not made yet are left out, so an
// unfinished picture shows in part.
std::vector<PicturePiece> PictureTiles::Pieces(float u1, float v1, float u2, float v2) const {
    std::vector<PicturePiece> pieces;
    const std::vector<Span> across = Spans(m_width, u1, u2);
    for (const Span &down : Spans(m_height, v1, v2)) {
        for (const Span &along : across) {
            PicturePiece piece;
            piece.texture = Tile(along.tile, down.tile);
            if (piece.texture == nullptr) {
                continue;
            }
            piece.x1 = along.at1;
            piece.x2 = along.at2;
            piece.y1 = down.at1;
            piece.y2 = down.at2;
            piece.u1 = along.in1;
            piece.u2 = along.in2;
            piece.v1 = down.in1;
            piece.v2 = down.in2;
            // With wrapping, filtering at a tile's border would blend in its opposite edge and
            // show a seam.
            piece.clampEdges = true;
            pieces.push_back(piece);
        }
    }
    return pieces;
}

irr::core::dimension2du ShownPicture::Size() const {
    if (tiles != nullptr) {
        return tiles->Size();
    }
    if (texture == nullptr) {
        return irr::core::dimension2du(0, 0);
    }
    irr::core::dimension2du size;
    // A size the loader knows for this path goes before the texture's own.
    if (GuardedImageLoader::PictureSize(texture->getName().getPath(), size)) {
        return size;
    }
    return texture->getOriginalSize();
}

std::vector<PicturePiece> ShownPicture::Pieces(float u1, float v1, float u2, float v2) const {
    if (tiles != nullptr) {
        return tiles->Pieces(u1, v1, u2, v2);
    }
    std::vector<PicturePiece> pieces;
    if (texture != nullptr) {
        // Only texture and coordinates are set; the placement keeps PicturePiece's defaults.
        PicturePiece whole;
        whole.texture = texture;
        whole.u1 = u1;
        whole.v1 = v1;
        whole.u2 = u2;
        whole.v2 = v2;
        pieces.push_back(whole);
    }
    return pieces;
}

namespace {

// One source pixel's share of a shrunk pixel along a side.
struct Tap {
    std::uint32_t at;
    // In source pixels: 1 when wholly covered, less at the ends of a span.
    float share;
};

// For each of `to` pixels along a side of `from` (to <= from), the source pixels it covers and
// their shares: `first[i]` up to `first[i + 1]` in the list.
void Taps(std::uint32_t from, std::uint32_t to, std::vector<std::uint32_t> &first,
          std::vector<Tap> &taps) {
    // From 5 to 2 pixels the step is 2.5: pixel 0 takes sources 0 and 1 whole and half of 2, pixel
    // 1 the other half of 2, then 3 and 4, so `first` is 0, 3, 6.
    const double step = static_cast<double>(from) / to;
    first.assign(to + 1, 0);
    taps.clear();
    for (std::uint32_t i = 0; i < to; ++i) {
        first[i] = static_cast<std::uint32_t>(taps.size());
        const double a = i * step, b = (i + 1) * step;
        // Rounding could carry the end just past the side, so the limit keeps the index within the
        // row.
        const std::uint32_t last = std::min<std::uint32_t>(from, static_cast<std::uint32_t>(std::ceil(b)));
        for (std::uint32_t at = static_cast<std::uint32_t>(a); at < last; ++at) {
            const double share = std::min<double>(b, at + 1) - std::max<double>(a, at);
            if (share > 0) {
                taps.push_back(Tap{at, static_cast<float>(share)});
            }
        }
    }
    // The closing entry gives the last pixel its upper bound.
    first[to] = static_cast<std::uint32_t>(taps.size());
}

// Sums over a shrunk pixel: colour weighted by alpha + 1 (a fully clear part still counts a
// little, so a clear region keeps its own colour), and alpha.
struct Sums {
    float weight = 0, r = 0, g = 0, b = 0, a = 0;
};

} // namespace

// True when the picture already fits or has been shrunk; false when cancelled or out of memory,
// with the picture left as it was.
bool ShrinkToOneTexture(platform::Picture &picture, const std::atomic<bool> *cancelled) {
    const std::uint32_t width = picture.width, height = picture.height;
    if (!PictureTiles::Wanted(width, height)) {
        return true;
    }
    // Each side shrunk alike to fit, then down to a power of two (a software driver makes such
    // a texture in half the time of one of other sides); the side that lost more is doubled
    // again where that still fits. A mesh's texture coordinates do not care for proportions.
    const double most = static_cast<double>(PictureTiles::kLeastBytes / 4);
    const double scale = std::sqrt(most / (static_cast<double>(width) * height));
    // The largest power of two not above the side, at least 1: 1500 gives 1024.
    auto powerOfTwoBelow = [](double side) {
        std::uint32_t power = 1;
        while (power * 2.0 <= side) {
            power *= 2;
        }
        return power;
    };
    const double fitWide = width * scale, fitHigh = height * scale;
    std::uint32_t wide = powerOfTwoBelow(fitWide), high = powerOfTwoBelow(fitHigh);
    const double lostWide = fitWide / wide, lostHigh = fitHigh / high;
    // Doubling fits when the two losses multiply to 2 or more, such as 1.8 and 1.2. Equal losses
    // double neither side, and a side never grows past the source, which Taps requires.
    if (2.0 * wide * high <= most) {
        if (lostWide > lostHigh && wide * 2ull <= width) {
            wide *= 2;
        } else if (lostHigh > lostWide && high * 2ull <= height) {
            high *= 2;
        }
    }
    try {
        std::vector<std::uint32_t> columnFirst, rowFirst;
        std::vector<Tap> columns, rows;
        Taps(width, wide, columnFirst, columns);
        Taps(height, high, rowFirst, rows);
        platform::PixelBuffer out;
        out.assign(static_cast<std::size_t>(wide) * high, false);
        std::vector<Sums> sums(wide);
        for (std::uint32_t y = 0; y < high; ++y) {
            // Asked once per output row, so a cancelled worker stops soon without a check on each
            // pixel.
            if (cancelled != nullptr && cancelled->load()) {
                return false;
            }
            std::fill(sums.begin(), sums.end(), Sums());
            // A source row that straddles two output rows is read for both, each time with its own
            // share.
            for (std::uint32_t t = rowFirst[y]; t < rowFirst[y + 1]; ++t) {
                const std::uint32_t *source = &picture.argb[static_cast<std::size_t>(rows[t].at) * width];
                for (std::uint32_t x = 0; x < wide; ++x) {
                    Sums across;
                    for (std::uint32_t c = columnFirst[x]; c < columnFirst[x + 1]; ++c) {
                        const std::uint32_t pixel = source[columns[c].at];
                        const float alpha = static_cast<float>(pixel >> 24);
                        // One opaque red and one clear green pixel weigh 256 and 1, so the result
                        // has red 254 and green 1, at alpha 128.
                        const float weight = (alpha + 1) * columns[c].share;
                        across.weight += weight;
                        across.r += weight * static_cast<float>((pixel >> 16) & 0xff);
                        across.g += weight * static_cast<float>((pixel >> 8) & 0xff);
                        across.b += weight * static_cast<float>(pixel & 0xff);
                        across.a += alpha * columns[c].share;
                    }
                    const float share = rows[t].share;
                    sums[x].weight += across.weight * share;
                    sums[x].r += across.r * share;
                    sums[x].g += across.g * share;
                    sums[x].b += across.b * share;
                    sums[x].a += across.a * share;
                }
            }
            // Source pixels per shrunk pixel, which is what the alpha shares add up to; colours
            // are divided by their own weight instead.
            const float area = static_cast<float>(static_cast<double>(width) / wide *
                                                  (static_cast<double>(height) / high));
            auto channel = [](float value) {
                // Rounds to nearest and clamps, since a value above 255 would spill into the
                // neighbouring channel.
                return static_cast<std::uint32_t>(std::min(255.f, std::max(0.f, value + 0.5f)));
            };
            for (std::uint32_t x = 0; x < wide; ++x) {
                const Sums &s = sums[x];
                out[static_cast<std::size_t>(y) * wide + x] =
                    channel(s.a / area) << 24 | channel(s.r / s.weight) << 16 |
                    channel(s.g / s.weight) << 8 | channel(s.b / s.weight);
            }
        }
        // Replaced only after the last row, because every row reads the old pixels; the new sides
        // must follow to match them.
        picture.argb = std::move(out);
    } catch (const std::bad_alloc &) {
        return false;
    }
    picture.width = wide;
    picture.height = high;
    return true;
}

} // namespace qorv
