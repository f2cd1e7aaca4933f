#include "platform/JpegFileWriter.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <unistd.h>

#include "platform/OwnFile.h"

namespace qorv {
namespace platform {

namespace {

// The first block of the compressed bytes; each growth doubles it.
const std::size_t kFirstBlock = 16384;

struct JpegWriteFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char why[JMSG_LENGTH_MAX];
};

// The compressed bytes in a block of ours: only this writer allocates or frees it, so a growth
// that fails leaves the block as it was, freed once by the writer (the library's own memory
// destination frees the caller's block behind the caller's back when it grows).
struct OwnDestination {
    jpeg_destination_mgr manager;
    unsigned char *block;
    std::size_t size;
};

OwnDestination *DestinationOf(j_compress_ptr info) {
    return reinterpret_cast<OwnDestination *>(info->dest);
}

// Gives the library the part of the block past `used`, doubling the block first when it is
// full. Returns false (nothing changed) when no memory is left.
bool OfferFrom(OwnDestination *own, std::size_t used) {
    if (own->block == nullptr || used >= own->size) {
        const std::size_t bigger = own->block == nullptr ? kFirstBlock : own->size * 2;
        if (bigger <= own->size) {
            return false;
        }
        unsigned char *grown = static_cast<unsigned char *>(std::malloc(bigger));
        if (grown == nullptr) {
            return false;
        }
        if (own->block != nullptr) {
            std::memcpy(grown, own->block, used);
            std::free(own->block);
        }
        own->block = grown;
        own->size = bigger;
    }
    own->manager.next_output_byte = own->block + used;
    own->manager.free_in_buffer = own->size - used;
    return true;
}

// The library's callbacks are C: nothing here throws, a failure goes out as the library's own
// error, which returns to the setjmp below.
void OwnStart(j_compress_ptr info) {
    if (!OfferFrom(DestinationOf(info), 0)) {
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
    }
}

boolean OwnGrow(j_compress_ptr info) {
    OwnDestination *own = DestinationOf(info);
    // Called with the block full, whatever free_in_buffer says.
    if (!OfferFrom(own, own->size)) {
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 11);
    }
    return TRUE;
}

void OwnEnd(j_compress_ptr) {}

// The library's own error exit ends the process: this one returns to the caller.
[[noreturn]] void JpegWriteFail(j_common_ptr info) {
    JpegWriteFailure *failure = reinterpret_cast<JpegWriteFailure *>(info->err);
    (*info->err->format_message)(info, failure->why);
    std::longjmp(failure->jump, 1);
}

void JpegWriteQuiet(j_common_ptr, int) {}

// Everything between setjmp and a longjmp lives outside this frame.
bool Compress(jpeg_compress_struct *info, JpegWriteFailure *failure, OwnDestination *own,
              const std::uint8_t *rgb, int width, int height, int quality) {
    if (setjmp(failure->jump)) {
        return false;
    }
    jpeg_create_compress(info);
    own->manager.init_destination = OwnStart;
    own->manager.empty_output_buffer = OwnGrow;
    own->manager.term_destination = OwnEnd;
    info->dest = &own->manager;
    info->image_width = static_cast<JDIMENSION>(width);
    info->image_height = static_cast<JDIMENSION>(height);
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    jpeg_start_compress(info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    while (info->next_scanline < info->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + info->next_scanline * stride);
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

} // namespace

bool WriteJpegAndClose(int fd, const std::uint8_t *rgb, int width, int height, int quality,
                       std::string &error) {
    error.clear();
    bool written = false;
    if (rgb == nullptr || width <= 0 || height <= 0) {
        error = "the picture is empty";
    } else {
        jpeg_compress_struct info;
        JpegWriteFailure failure;
        OwnDestination own;
        std::memset(&info, 0, sizeof info);
        std::memset(&own, 0, sizeof own);
        failure.why[0] = '\0';
        info.err = jpeg_std_error(&failure.manager);
        failure.manager.error_exit = JpegWriteFail;
        failure.manager.emit_message = JpegWriteQuiet;
        const int level = quality <= 0 ? 75 : (quality > 100 ? 100 : quality);
        if (Compress(&info, &failure, &own, rgb, width, height, level)) {
            const std::size_t size = own.size - own.manager.free_in_buffer;
            written = WriteAllBytes(fd, reinterpret_cast<const char *>(own.block), size, error);
        } else {
            // A text of its own may need memory when none is left: the library's stays.
            error.assign(failure.why[0] != '\0' ? failure.why : "the picture library failed");
        }
        jpeg_destroy_compress(&info);
        std::free(own.block);
    }
    // Some file systems tell a lost write only at the close.
    if (close(fd) != 0 && written) {
        error = std::strerror(errno);
        written = false;
    }
    return written;
}

} // namespace platform
} // namespace qorv
