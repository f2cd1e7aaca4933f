#include "platform/PictureDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "platform/GifDecoder.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the decoders write 0xAARRGGBB pixels as B, G, R, A bytes"
#endif

namespace qorv {
namespace platform {

namespace {

std::string TooLarge(std::uint64_t width, std::uint64_t height) {
    return "too large (" + std::to_string(width) + "x" + std::to_string(height) + ")";
}

// Refuses an empty picture or one past the limits; otherwise sets the picture's pixels aside.
// Why a picture of that size is refused; empty when it is not. Decoders ask this before they
// read on and allocate the pixels only once the header and the data's length allow them: a file
// of a few bytes claiming millions of pixels must not cost seconds of filling memory.
std::string SizeRefusal(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0)
        return "no pixels";
    if (width > 0xFFFFFFFFll || height > 0xFFFFFFFFll ||
        !IsAcceptablePictureSize(static_cast<std::uint32_t>(width),
                                 static_cast<std::uint32_t>(height)))
        return TooLarge(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    return std::string();
}

// `cleared` for decoders that may leave pixels unwritten (run-length skips); the others write
// every pixel, and filling hundreds of megabytes first would only cost time.
std::string Allocate(std::int64_t width, std::int64_t height, Picture &picture,
                     bool cleared = true) {
    const std::string why = SizeRefusal(width, height);
    if (!why.empty())
        return why;
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height);
    picture.argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                        cleared);
    return std::string();
}

std::string Finish(std::string why, Picture &picture) {
    if (!why.empty())
        picture = Picture();
    return why;
}

std::uint32_t Argb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return (a & 0xFFu) << 24 | (r & 0xFFu) << 16 | (g & 0xFFu) << 8 | (b & 0xFFu);
}

std::uint32_t Little16(const unsigned char *p) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t Big32(const unsigned char *p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::uint32_t Little32(const unsigned char *p) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}

// ---- PNG -----------------------------------------------------------------------------------

struct PngSource {
    const unsigned char *data;
    std::size_t size;
    std::size_t at;
    char why[128];
    const std::atomic<bool> *cancelled;
};

constexpr const char *kCancelled = "cancelled";

void PngRead(png_structp png, png_bytep into, png_size_t count) {
    PngSource *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (count > source->size - source->at)
        png_error(png, "cut short");
    std::memcpy(into, source->data + source->at, count);
    source->at += count;
}

void PngFail(png_structp png, png_const_charp message) {
    PngSource *source = static_cast<PngSource *>(png_get_error_ptr(png));
    std::snprintf(source->why, sizeof source->why, "%s", message);
    png_longjmp(png, 1);
}

void PngWarn(png_structp, png_const_charp) {}

// After each row: a decode no longer wanted ends here, not after the whole picture.
void PngRowDone(png_structp png, png_uint_32, int) {
    const PngSource *source = static_cast<const PngSource *>(png_get_io_ptr(png));
    if (source->cancelled != nullptr && source->cancelled->load(std::memory_order_relaxed))
        png_error(png, kCancelled);
}

// Everything between setjmp and a longjmp lives outside this frame.
bool PngDecodeInto(png_structp png, png_infop info, Picture *picture, std::string *why,
                   std::vector<png_bytep> *rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    *why = Allocate(width, height, *picture, false);
    if (!why->empty())
        return false;
    const int depth = png_get_bit_depth(png, info);
    const int colour = png_get_color_type(png, info);
    if (depth == 16)
        png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
        *why = "unexpected pixel layout";
        return false;
    }
    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        (*rows)[y] =
            reinterpret_cast<png_bytep>(&picture->argb[static_cast<std::size_t>(y) * width]);
    png_read_image(png, rows->data());
    return true;
}

// ---- JPEG ----------------------------------------------------------------------------------

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char why[JMSG_LENGTH_MAX];
    const std::atomic<bool> *cancelled;
    // The blocks the scans read so far may walk, and how many they have walked (each scan
    // counted as it begins, before its data is read).
    std::uint64_t blockBudget;
    std::uint64_t blocksWalked;
    int scanCounted;
};

// Each scan walks every block of the components it holds, however little data it adds: what a
// progressive file costs is its scans times its blocks, not its scans alone. A file written by
// any encoder walks each block a handful of times (one scan per band and bit of refinement), so
// this many walks a block, and a floor for small pictures, leaves every real picture well inside
// while a file of a thousand scans over a large picture is refused before most of them are read.
constexpr std::uint64_t kJpegWalksPerBlock = 64;
constexpr std::uint64_t kJpegLeastWalks = 1u << 20;
constexpr int kJpegMostScans = 1000;

[[noreturn]] void JpegFail(j_common_ptr info) {
    JpegFailure *failure = reinterpret_cast<JpegFailure *>(info->err);
    (*info->err->format_message)(info, failure->why);
    std::longjmp(failure->jump, 1);
}

// A warning is damaged or cut data (the source marks a cut with one): refused as well.
void JpegMessage(j_common_ptr info, int level) {
    if (level < 0)
        JpegFail(info);
}

// The blocks of every component of the picture: what one pass over the whole picture walks.
std::uint64_t JpegBlocks(const jpeg_decompress_struct *info) {
    std::uint64_t blocks = 0;
    for (int c = 0; c < info->num_components; ++c)
        blocks += static_cast<std::uint64_t>(info->comp_info[c].width_in_blocks) *
                  info->comp_info[c].height_in_blocks;
    return blocks;
}

// Called before each row of input is read and at each scan's start: a decode no longer wanted
// ends here, and so does one whose scans would walk more blocks than its budget.
void JpegProgress(j_common_ptr info) {
    JpegFailure *failure = reinterpret_cast<JpegFailure *>(info->err);
    if (failure->cancelled != nullptr && failure->cancelled->load(std::memory_order_relaxed)) {
        std::snprintf(failure->why, sizeof failure->why, "%s", kCancelled);
        std::longjmp(failure->jump, 1);
    }
    if (!info->is_decompressor)
        return;
    const j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(info);
    const int scan = decompress->input_scan_number;
    if (scan > kJpegMostScans) {
        std::snprintf(failure->why, sizeof failure->why, "too many scans");
        std::longjmp(failure->jump, 1);
    }
    if (scan == failure->scanCounted)
        return;
    failure->scanCounted = scan;
    for (int c = 0; c < decompress->comps_in_scan; ++c) {
        const jpeg_component_info *component = decompress->cur_comp_info[c];
        if (component != nullptr)
            failure->blocksWalked += static_cast<std::uint64_t>(component->width_in_blocks) *
                                     component->height_in_blocks;
    }
    if (failure->blockBudget != 0 && failure->blocksWalked > failure->blockBudget) {
        std::snprintf(failure->why, sizeof failure->why,
                      "too many scans for its size (%d scans of %ux%u)", scan,
                      decompress->image_width, decompress->image_height);
        std::longjmp(failure->jump, 1);
    }
}

bool JpegDecodeInto(jpeg_decompress_struct *info, JpegFailure *failure, jpeg_progress_mgr *progress,
                    const unsigned char *data, std::size_t size, Picture *picture, std::string *why,
                    std::vector<unsigned char> *line) {
    if (setjmp(failure->jump))
        return false;
    jpeg_create_decompress(info);
    info->progress = progress;
    info->mem->max_memory_to_use = 512L * 1024 * 1024;
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    jpeg_read_header(info, TRUE);
    *why = SizeRefusal(info->image_width, info->image_height);
    if (!why->empty())
        return false;
    failure->blockBudget = std::max(kJpegLeastWalks, kJpegWalksPerBlock * JpegBlocks(info));
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(info);
    if (info->output_width != info->image_width || info->output_height != info->image_height ||
        info->output_components != 4) {
        *why = "unexpected pixel layout";
        return false;
    }
    *why = Allocate(info->image_width, info->image_height, *picture, false);
    if (!why->empty())
        return false;
    line->resize(static_cast<std::size_t>(picture->width) * 4);
    while (info->output_scanline < info->output_height) {
        const std::size_t y = info->output_scanline;
        JSAMPROW row = line->data();
        if (jpeg_read_scanlines(info, &row, 1) != 1) {
            *why = "cut short";
            return false;
        }
        std::uint32_t *out = &picture->argb[y * picture->width];
        const unsigned char *in = line->data();
        for (std::uint32_t x = 0; x < picture->width; ++x, in += 4) {
            if (!cmyk) {
                out[x] = Argb(in[3], in[2], in[1], in[0]);
            } else {
                // Written inverted by the tools that write CMYK JPEG files.
                const unsigned k = in[3];
                out[x] = Argb(255, in[0] * k / 255, in[1] * k / 255, in[2] * k / 255);
            }
        }
    }
    jpeg_finish_decompress(info);
    return true;
}

// ---- BMP -----------------------------------------------------------------------------------

// Bit fields of one channel: where it starts and how many bits it has.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

Channel ChannelOf(std::uint32_t mask) {
    Channel channel;
    channel.mask = mask;
    if (mask == 0)
        return channel;
    while (((mask >> channel.shift) & 1u) == 0)
        ++channel.shift;
    while (channel.shift + channel.bits < 32 && ((mask >> (channel.shift + channel.bits)) & 1u))
        ++channel.bits;
    return channel;
}

unsigned Scaled(std::uint32_t value, const Channel &channel, unsigned absent) {
    if (channel.bits == 0)
        return absent;
    const std::uint32_t part = (value & channel.mask) >> channel.shift;
    const std::uint32_t most = channel.bits >= 32 ? 0xFFFFFFFFu : (1u << channel.bits) - 1;
    return static_cast<unsigned>(static_cast<std::uint64_t>(part) * 255 / most);
}

// Unpacks RLE4 or RLE8 data into palette indices, one byte a pixel, rows bottom first.
std::string UnpackRle(const unsigned char *data, std::size_t size, bool four, std::uint32_t width,
                      std::uint32_t height, std::vector<unsigned char> &indices) {
    indices.assign(static_cast<std::size_t>(width) * height, 0);
    std::size_t at = 0;
    std::uint32_t x = 0, y = 0;
    auto put = [&](unsigned value) {
        if (x < width && y < height)
            indices[static_cast<std::size_t>(y) * width + x] = static_cast<unsigned char>(value);
        ++x;
    };
    while (y < height) {
        if (size - at < 2)
            return "cut short";
        const unsigned count = data[at], code = data[at + 1];
        at += 2;
        if (count > 0) {
            // Pixels past the row's end are skipped, not walked one by one.
            unsigned i = 0;
            for (; i < count && x < width; ++i)
                put(four ? ((i & 1) ? code & 0x0F : code >> 4) : code);
            x += count - i;
        } else if (code == 0) {
            x = 0;
            ++y;
        } else if (code == 1) {
            break;
        } else if (code == 2) {
            if (size - at < 2)
                return "cut short";
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {
            const std::size_t bytes = four ? (code + 1) / 2 : code;
            const std::size_t padded = (bytes + 1) & ~static_cast<std::size_t>(1);
            if (size - at < bytes)
                return "cut short";
            unsigned i = 0;
            for (; i < code && x < width; ++i)
                put(four ? ((i & 1) ? data[at + i / 2] & 0x0F : data[at + i / 2] >> 4)
                         : data[at + i]);
            x += code - i;
            at += std::min(padded, size - at);
        }
    }
    return std::string();
}

std::string DecodeBmpInto(const unsigned char *data, std::size_t size, Picture &picture,
                          const std::atomic<bool> *cancelled) {
    if (size < 26 || data[0] != 'B' || data[1] != 'M')
        return "not a BMP picture";
    const std::uint32_t offset = Little32(data + 10);
    const std::uint32_t headerSize = Little32(data + 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0, colours = 0;
    std::size_t paletteEntry = 4;
    if (headerSize == 12) {
        width = Little16(data + 18);
        height = Little16(data + 20);
        bits = Little16(data + 24);
        paletteEntry = 3;
    } else if (headerSize >= 40 && headerSize <= 124) {
        if (size < 14 + static_cast<std::size_t>(headerSize))
            return "cut short";
        width = static_cast<std::int32_t>(Little32(data + 18));
        height = static_cast<std::int32_t>(Little32(data + 22));
        bits = Little16(data + 28);
        compression = Little32(data + 30);
        colours = Little32(data + 46);
    } else {
        return "unknown header";
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    std::string why = SizeRefusal(width, height);
    if (!why.empty())
        return why;
    const std::uint32_t w = static_cast<std::uint32_t>(width),
                        h = static_cast<std::uint32_t>(height);

    // Bit fields: in the header from version 4 on, else right after the 40-byte header.
    Channel red = ChannelOf(0x00FF0000), green = ChannelOf(0x0000FF00), blue = ChannelOf(0xFF);
    Channel alpha;
    if (bits == 16) {
        red = ChannelOf(0x7C00);
        green = ChannelOf(0x03E0);
        blue = ChannelOf(0x001F);
    }
    const std::size_t headerEnd = 14 + static_cast<std::size_t>(headerSize);
    std::size_t paletteStart = headerEnd;
    if (compression == 3 || compression == 6) {
        if (bits != 16 && bits != 32)
            return "bit fields need 16 or 32 bits";
        const std::size_t masks = headerSize >= 52 ? 18 + 36 : headerEnd;
        const std::size_t count = compression == 6 || headerSize >= 56 ? 4 : 3;
        if (size < masks + count * 4)
            return "cut short";
        red = ChannelOf(Little32(data + masks));
        green = ChannelOf(Little32(data + masks + 4));
        blue = ChannelOf(Little32(data + masks + 8));
        if (count == 4)
            alpha = ChannelOf(Little32(data + masks + 12));
        if (headerSize < 52)
            paletteStart += count * 4;
    } else if (compression == 1 || compression == 2) {
        if (bits != (compression == 1 ? 8u : 4u))
            return "run-length data of the wrong depth";
    } else if (compression != 0) {
        return "unsupported compression " + std::to_string(compression);
    }

    std::vector<std::uint32_t> palette;
    if (bits <= 8) {
        if (bits != 1 && bits != 4 && bits != 8)
            return "unsupported depth " + std::to_string(bits);
        const std::size_t most = std::size_t{1} << bits;
        const std::size_t count = colours == 0 || colours > most ? most : colours;
        palette.assign(most, Argb(255, 0, 0, 0));
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = paletteStart + i * paletteEntry;
            if (at + 3 > size)
                return "cut short";
            palette[i] = Argb(255, data[at + 2], data[at + 1], data[at]);
        }
    } else if (bits != 16 && bits != 24 && bits != 32) {
        return "unsupported depth " + std::to_string(bits);
    }
    if (offset >= size)
        return "cut short";
    const unsigned char *pixels = data + offset;
    const std::size_t available = size - offset;

    auto rowOf = [&](std::uint32_t stored) { return topDown ? stored : h - 1 - stored; };
    const std::uint64_t stride = (static_cast<std::uint64_t>(w) * bits + 31) / 32 * 4;
    const bool runLength = compression == 1 || compression == 2;
    if (runLength && topDown)
        return "run-length data stored top first";
    if (!runLength && stride * h > available)
        return "cut short";
    why = Allocate(w, h, picture);
    if (!why.empty())
        return why;
    if (runLength) {
        std::vector<unsigned char> indices;
        why = UnpackRle(pixels, available, compression == 2, w, h, indices);
        if (!why.empty())
            return why;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                picture.argb[static_cast<std::size_t>(rowOf(y)) * w + x] =
                    palette[indices[static_cast<std::size_t>(y) * w + x]];
        return std::string();
    }

    for (std::uint32_t y = 0; y < h; ++y) {
        if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed))
            return kCancelled;
        const unsigned char *row = pixels + stride * y;
        std::uint32_t *out = &picture.argb[static_cast<std::size_t>(rowOf(y)) * w];
        for (std::uint32_t x = 0; x < w; ++x) {
            switch (bits) {
            case 1:
                out[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1];
                break;
            case 4:
                out[x] = palette[(row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F];
                break;
            case 8:
                out[x] = palette[row[x]];
                break;
            case 24:
                out[x] = Argb(255, row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
                break;
            default: {
                const std::uint32_t value =
                    bits == 16 ? Little16(row + x * 2) : Little32(row + x * 4);
                out[x] = Argb(Scaled(value, alpha, 255), Scaled(value, red, 0),
                              Scaled(value, green, 0), Scaled(value, blue, 0));
            }
            }
        }
    }
    return std::string();
}

// ---- TGA -----------------------------------------------------------------------------------

// One pixel of `bytes` bytes (1 grey, 2 as 5-5-5 with an attribute bit, 3 BGR, 4 BGRA).
std::uint32_t TgaColour(const unsigned char *p, unsigned bytes, bool grey) {
    switch (bytes) {
    case 1:
        return grey ? Argb(255, p[0], p[0], p[0]) : Argb(255, 0, 0, 0);
    case 2: {
        const std::uint32_t v = Little16(p);
        const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return Argb(255, r * 255 / 31, g * 255 / 31, b * 255 / 31);
    }
    case 3:
        return Argb(255, p[2], p[1], p[0]);
    default:
        return Argb(p[3], p[2], p[1], p[0]);
    }
}

std::string DecodeTgaInto(const unsigned char *data, std::size_t size, Picture &picture) {
    if (size < 18)
        return "cut short";
    const unsigned idLength = data[0], mapType = data[1], type = data[2];
    const std::uint32_t mapFirst = Little16(data + 3), mapLength = Little16(data + 5);
    const unsigned mapBits = data[7];
    const std::uint32_t width = Little16(data + 12), height = Little16(data + 14);
    const unsigned bits = data[16], descriptor = data[17];
    const bool runLength = type >= 9 && type <= 11;
    const unsigned kind = runLength ? type - 8 : type;
    if (kind < 1 || kind > 3)
        return "unsupported picture type " + std::to_string(type);
    if (mapType > 1 || (kind == 1 && mapType != 1))
        return "bad colour map";
    const bool trueColour = bits == 15 || bits == 16 || bits == 24 || bits == 32;
    if (kind == 2 ? !trueColour : bits != 8)
        return "unsupported depth " + std::to_string(bits);
    std::string why = SizeRefusal(width, height);
    if (!why.empty())
        return why;
    const unsigned bytes = (bits + 7) / 8;
    std::size_t at = 18 + idLength;

    std::vector<std::uint32_t> palette;
    if (mapType == 1) {
        if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
            return "bad colour map";
        const unsigned entry = (mapBits + 7) / 8;
        const std::size_t mapBytes = static_cast<std::size_t>(mapLength) * entry;
        if (at > size || size - at < mapBytes)
            return "cut short";
        if (kind == 1) {
            palette.assign(256, Argb(255, 0, 0, 0));
            for (std::uint32_t i = 0; i < mapLength; ++i) {
                const std::uint32_t index = mapFirst + i;
                if (index < 256)
                    palette[index] = TgaColour(data + at + i * entry, entry, false);
            }
        }
        at += mapBytes;
    }
    if (at > size)
        return "cut short";

    // The fewest bytes the pixels can take: each stored, or a run of at most 128 in one packet
    // of a header byte and a pixel.
    const std::size_t count = static_cast<std::size_t>(width) * height;
    const std::size_t left = size - at;
    if (runLength ? left / (1 + bytes) < (count + 127) / 128 : left / bytes < count)
        return "cut short";
    why = Allocate(width, height, picture);
    if (!why.empty())
        return why;
    auto colourAt = [&](const unsigned char *p) {
        return kind == 1 ? palette[p[0]] : TgaColour(p, bytes, kind == 3);
    };
    // Pixels in stored order first; then placed by the origin bits.
    PixelBuffer &stored = picture.argb;
    if (!runLength) {
        if ((size - at) / bytes < count)
            return "cut short";
        for (std::size_t i = 0; i < count; ++i)
            stored[i] = colourAt(data + at + i * bytes);
    } else {
        std::size_t i = 0;
        while (i < count) {
            if (at >= size)
                return "cut short";
            const unsigned header = data[at++];
            const std::size_t run = std::min<std::size_t>((header & 0x7F) + 1, count - i);
            if (header & 0x80) {
                if (size - at < bytes)
                    return "cut short";
                const std::uint32_t colour = colourAt(data + at);
                at += bytes;
                for (std::size_t k = 0; k < run; ++k)
                    stored[i++] = colour;
            } else {
                if ((size - at) / bytes < run)
                    return "cut short";
                for (std::size_t k = 0; k < run; ++k, at += bytes)
                    stored[i++] = colourAt(data + at);
            }
        }
    }
    const bool rightToLeft = (descriptor & 0x10) != 0;
    const bool topFirst = (descriptor & 0x20) != 0;
    if (!topFirst) {
        for (std::uint32_t y = 0; y < height / 2; ++y)
            std::swap_ranges(stored.begin() + static_cast<std::ptrdiff_t>(y) * width,
                             stored.begin() + static_cast<std::ptrdiff_t>(y + 1) * width,
                             stored.begin() + static_cast<std::ptrdiff_t>(height - 1 - y) * width);
    }
    if (rightToLeft) {
        for (std::uint32_t y = 0; y < height; ++y)
            std::reverse(stored.begin() + static_cast<std::ptrdiff_t>(y) * width,
                         stored.begin() + static_cast<std::ptrdiff_t>(y + 1) * width);
    }
    return std::string();
}

} // namespace

void PixelBuffer::assign(std::size_t count, bool cleared) {
    clear();
    if (count == 0)
        return;
    bytes_.reset(cleared ? new unsigned char[count * 4]() : new unsigned char[count * 4]);
    count_ = count;
}

void PixelBuffer::clear() {
    bytes_.reset();
    count_ = 0;
}

unsigned char *PixelBuffer::release() {
    count_ = 0;
    return bytes_.release();
}

bool IsAcceptablePictureSize(std::uint32_t width, std::uint32_t height) {
    return width <= kLargestPictureSide && height <= kLargestPictureSide &&
           static_cast<std::uint64_t>(width) * height <= kLargestPictureArea;
}

PictureFormat SniffPictureFormat(const unsigned char *data, std::size_t size, bool tgaName) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const char kTgaFooter[] = "TRUEVISION-XFILE.";
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0)
        return PictureFormat::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return PictureFormat::Jpeg;
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return PictureFormat::Gif;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return PictureFormat::Bmp;
    if (tgaName ||
        (size >= 18 + sizeof kTgaFooter &&
         std::memcmp(data + size - sizeof kTgaFooter, kTgaFooter, sizeof kTgaFooter) == 0))
        return PictureFormat::Tga;
    return PictureFormat::Unknown;
}

namespace {

std::uint32_t Big16(const unsigned char *p) {
    return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}

// A JPEG's size from its first start-of-frame segment, walking the segments before it.
bool JpegSize(const unsigned char *data, std::size_t size, std::uint32_t &width,
              std::uint32_t &height) {
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return false;
        const unsigned marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // no length
            at += 2;
            continue;
        }
        const std::size_t length = Big16(data + at + 2);
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > size || length < 7)
                return false;
            height = Big16(data + at + 5);
            width = Big16(data + at + 7);
            return true;
        }
        if (marker == 0xDA || length < 2)
            return false; // the picture's data, with no frame before it
        at += 2 + length;
    }
    return false;
}

} // namespace

bool PictureSizeOf(const unsigned char *data, std::size_t size, bool tgaName, std::uint32_t &width,
                   std::uint32_t &height) {
    width = height = 0;
    switch (SniffPictureFormat(data, size, tgaName)) {
    case PictureFormat::Png:
        if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
            return false;
        width = Big32(data + 16);
        height = Big32(data + 20);
        return true;
    case PictureFormat::Jpeg:
        return JpegSize(data, size, width, height);
    case PictureFormat::Gif:
        if (size < 10)
            return false;
        width = Little16(data + 6);
        height = Little16(data + 8);
        return true;
    case PictureFormat::Bmp: {
        if (size < 26)
            return false;
        if (Little32(data + 14) == 12) {
            width = Little16(data + 18);
            height = Little16(data + 20);
            return true;
        }
        // Rows stored top first have a negative height.
        const std::int64_t w = static_cast<std::int32_t>(Little32(data + 18));
        const std::int64_t h = static_cast<std::int32_t>(Little32(data + 22));
        width = static_cast<std::uint32_t>(std::min<std::int64_t>(w < 0 ? -w : w, 0xFFFFFFFF));
        height = static_cast<std::uint32_t>(std::min<std::int64_t>(h < 0 ? -h : h, 0xFFFFFFFF));
        return true;
    }
    case PictureFormat::Tga:
        if (size < 18)
            return false;
        width = Little16(data + 12);
        height = Little16(data + 14);
        return true;
    case PictureFormat::Unknown:
        break;
    }
    return false;
}

namespace {

// The decoder reads a chunk into one buffer of the length its header claims before the bytes
// are there, and only warns when that length passes its chunk limit: a damaged length would
// have it fill gigabytes for a picture of a few dozen bytes. A chunk that claims more than the
// data holds is damage (a cut file) whatever it is, so it is found before decoding. The decoder
// takes a chunk's length and type as soon as eight bytes remain, so a chunk header at the very
// end of the file counts too.
bool PngChunkPastTheEnd(const unsigned char *data, std::size_t size) {
    std::size_t at = 8;
    while (size - at >= 8) {
        const std::uint32_t length = Big32(data + at);
        if (size - at < 12 || length > size - at - 12)
            return true;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            return false;
        at += 12 + std::size_t(length);
    }
    return false;
}

// What the player shows of a PNG is its pixels: texts, profiles, animation frames and every
// chunk it does not know are passed over as they are read (their CRC checked, nothing inflated
// or kept), so that a picture costs its pixels and its file, whatever its side chunks unpack to.
void SkipSideChunks(png_structp png) {
    static const png_byte kNotShown[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0tIME\0pHYs\0"
                                        "sBIT\0hIST\0sCAL\0pCAL\0oFFs\0bKGD\0cHRM\0gAMA\0"
                                        "sRGB\0acTL\0fcTL\0fdAT";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kNotShown,
                                static_cast<int>(sizeof kNotShown / 5));
}

} // namespace

std::string DecodePng(const unsigned char *data, std::size_t size, Picture &picture) {
    return DecodePng(data, size, picture, nullptr);
}

std::string DecodePng(const unsigned char *data, std::size_t size, Picture &picture,
                      const std::atomic<bool> *cancelled) {
    picture = Picture();
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return "not a PNG picture";
    if (PngChunkPastTheEnd(data, size))
        return "cut short";
    // The library refuses a header past its user limits only as invalid: the size is told here.
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        const std::int64_t width = Big32(data + 16), height = Big32(data + 20);
        if (width > 0 && height > 0 && !SizeRefusal(width, height).empty())
            return SizeRefusal(width, height);
    }
    PngSource source{data, size, 0, {}, cancelled};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, PngFail, PngWarn);
    if (png == nullptr)
        return "out of memory";
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "out of memory";
    }
    png_set_read_fn(png, &source, PngRead);
    png_set_read_status_fn(png, PngRowDone);
    // Compressed text and profiles unpack within the library's customary 8 MB, or the file's
    // own length where that is more; the header's size is held to the pictures the player takes,
    // and the chunks the library keeps (texts, palettes, unknown ones) to its customary 1000.
    png_set_chunk_malloc_max(png, std::max<png_alloc_size_t>(size, 8000000));
    png_set_user_limits(png, kLargestPictureSide, kLargestPictureSide);
    png_set_chunk_cache_max(png, 1000);
    SkipSideChunks(png);
    std::string why;
    std::vector<png_bytep> rows;
    if (!PngDecodeInto(png, info, &picture, &why, &rows) && why.empty())
        why = source.why[0] != 0 ? source.why : "damaged data";
    png_destroy_read_struct(&png, &info, nullptr);
    return Finish(why, picture);
}

std::string DecodeJpeg(const unsigned char *data, std::size_t size, Picture &picture) {
    return DecodeJpeg(data, size, picture, nullptr);
}

std::string DecodeJpeg(const unsigned char *data, std::size_t size, Picture &picture,
                       const std::atomic<bool> *cancelled) {
    picture = Picture();
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8)
        return "not a JPEG picture";
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegFailure failure;
    std::memset(&failure, 0, sizeof failure);
    failure.cancelled = cancelled;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JpegFail;
    failure.manager.emit_message = JpegMessage;
    jpeg_progress_mgr progress;
    std::memset(&progress, 0, sizeof progress);
    progress.progress_monitor = JpegProgress;
    std::string why;
    std::vector<unsigned char> line;
    if (!JpegDecodeInto(&info, &failure, &progress, data, size, &picture, &why, &line) &&
        why.empty())
        why = failure.why[0] != 0 ? failure.why : "damaged data";
    jpeg_destroy_decompress(&info);
    return Finish(why, picture);
}

std::string DecodeBmp(const unsigned char *data, std::size_t size, Picture &picture) {
    return DecodeBmp(data, size, picture, nullptr);
}

std::string DecodeBmp(const unsigned char *data, std::size_t size, Picture &picture,
                      const std::atomic<bool> *cancelled) {
    picture = Picture();
    return Finish(DecodeBmpInto(data, size, picture, cancelled), picture);
}

std::string DecodeTga(const unsigned char *data, std::size_t size, Picture &picture) {
    picture = Picture();
    return Finish(DecodeTgaInto(data, size, picture), picture);
}

std::string DecodeGif(const unsigned char *data, std::size_t size, Picture &picture) {
    return DecodeGif(data, size, picture, nullptr);
}

std::string DecodeGif(const unsigned char *data, std::size_t size, Picture &picture,
                      const std::atomic<bool> *cancelled) {
    picture = Picture();
    // The logical screen's size, read before giflib sets anything aside.
    if (size < 13 || SniffPictureFormat(data, size, false) != PictureFormat::Gif)
        return "not a GIF picture";
    const std::uint32_t width = Little16(data + 6), height = Little16(data + 8);
    if (width == 0 || height == 0)
        return "no pixels";
    if (!IsAcceptablePictureSize(width, height) ||
        static_cast<long>(width) * static_cast<long>(height) > MaxGifPixels)
        return TooLarge(width, height);
    RgbPicture rgb;
    const int error = DecodeGifFirstFrame(data, size, rgb, cancelled);
    if (error != 0)
        return GifErrorText(error);
    std::string why = Allocate(rgb.width, rgb.height, picture);
    if (!why.empty())
        return Finish(why, picture);
    for (std::size_t i = 0; i < picture.argb.size(); ++i)
        picture.argb[i] = Argb(255, rgb.rgb[i * 3], rgb.rgb[i * 3 + 1], rgb.rgb[i * 3 + 2]);
    return std::string();
}

std::string DecodePicture(PictureFormat format, const unsigned char *data, std::size_t size,
                          Picture &picture, const std::atomic<bool> *cancelled) {
    switch (format) {
    case PictureFormat::Png:
        return DecodePng(data, size, picture, cancelled);
    case PictureFormat::Jpeg:
        return DecodeJpeg(data, size, picture, cancelled);
    case PictureFormat::Bmp:
        return DecodeBmp(data, size, picture, cancelled);
    case PictureFormat::Tga:
        return DecodeTga(data, size, picture);
    case PictureFormat::Gif:
        return DecodeGif(data, size, picture, cancelled);
    default:
        picture = Picture();
        return "not a known picture format";
    }
}

} // namespace platform
} // namespace qorv
