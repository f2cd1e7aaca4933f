#pragma once
// Pictures too big for one texture to be made within a frame. The driver's cost of a texture
// grows with its pixels (a 64-megapixel picture takes seconds on a software driver, whatever
// the upload), so such a picture is cut into tiles of their own textures, made a few a frame
// while its line is held; what shows it draws each tile over its part of the picture.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/PictureDecoder.h"
#include "scene/IrrlichtHeaders.h"

namespace qorv {

//! One quad of a picture drawn over a rectangle: the texture, the part of the rectangle it
//! covers (fractions, 0 at the left and top) and the part of the texture that goes there.
struct PicturePiece {
    irr::video::ITexture *texture = nullptr;
    float x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    float u1 = 0, v1 = 0, u2 = 1, v2 = 1;
    //! A tile's edge meets its neighbour's: its texture must not wrap round when filtered.
    bool clampEdges = false;
};

class PictureTiles {
public:
    //! The side of a full tile, in pixels; the last column and row are narrower.
    static constexpr std::uint32_t kSide = 1024;
    //! Pictures with more pixels than this (in bytes, 4 a pixel) get tiles: a 1920x1080 picture
    //! still makes one texture.
    static constexpr std::uint64_t kLeastBytes = 8u * 1024 * 1024;
    //! Whether a picture of this size is shown in tiles.
    static bool Wanted(std::uint32_t width, std::uint32_t height);

    //! Tiles of `picture`, named after `name` (the name the picture's texture would have), made
    //! later by Make; the pixels are held until then.
    PictureTiles(const std::string &name, platform::Picture picture);
    //! The pixels still held go on a thread of their own; the tiles stay in the driver's cache.
    ~PictureTiles();
    PictureTiles(const PictureTiles &) = delete;
    PictureTiles &operator=(const PictureTiles &) = delete;

    //! Makes tiles on the driver's thread until `until` (one at least a call), taking one the
    //! driver holds already under its name; true once every tile is made, the pixels then let go.
    //! False for good when the driver cannot make one (Failed).
    bool Make(irr::video::IVideoDriver *driver, std::chrono::steady_clock::time_point until);
    bool Made() const { return m_made == m_tiles.size() && !m_failed; }
    bool Failed() const { return m_failed; }

    irr::core::dimension2du Size() const { return {m_width, m_height}; }
    std::uint32_t Columns() const { return m_columns; }
    std::uint32_t Rows() const { return m_rows; }
    //! The tile at column `column` and row `row`, null until made.
    irr::video::ITexture *Tile(std::uint32_t column, std::uint32_t row) const;
    //! The name of that tile in the driver's cache.
    std::string TileName(std::uint32_t column, std::uint32_t row) const;

    //! The quads that draw the part [u1, u2] x [v1, v2] of the picture (fractions of its width
    //! and height) over a rectangle: one for each tile that part touches.
    std::vector<PicturePiece> Pieces(float u1, float v1, float u2, float v2) const;

private:
    std::string m_name;
    std::uint32_t m_width = 0, m_height = 0, m_columns = 0, m_rows = 0;
    platform::Picture m_picture;
    std::vector<irr::video::ITexture *> m_tiles; // row by row
    std::size_t m_made = 0;
    bool m_failed = false;
};

//! A picture as it is shown: one texture, or tiles.
struct ShownPicture {
    irr::video::ITexture *texture = nullptr;
    std::shared_ptr<PictureTiles> tiles;

    bool Empty() const { return texture == nullptr && tiles == nullptr; }
    //! Its size in pixels, as the file holds it.
    irr::core::dimension2du Size() const;
    //! The quads that draw the part [u1, u2] x [v1, v2] of it over a rectangle.
    std::vector<PicturePiece> Pieces(float u1, float v1, float u2, float v2) const;
};

//! A picture a mesh draws cannot be cut into tiles: its texture coordinates span the whole
//! picture. One too big for a texture made within a frame (PictureTiles::Wanted) is shrunk to
//! sides that are powers of two within that (8000x8000 to 1024x1024, 3000x2000 to 2048x1024):
//! each pixel the average of the part of the picture it covers, its colour weighted by alpha so
//! that a cut-out's hidden colours do not bleed into its edges. True when the picture fits now; false, the picture as it was, when
//! `cancelled` was set on the way or there is no memory for the smaller one.
bool ShrinkToOneTexture(platform::Picture &picture, const std::atomic<bool> *cancelled = nullptr);

} // namespace qorv
