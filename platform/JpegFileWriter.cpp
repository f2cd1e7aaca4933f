#include "platform/JpegFileWriter.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <unistd.h>

#include "platform/OwnFile.h"

namespace qorv {
namespace platform {

namespace {

struct JpegWriteFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char why[JMSG_LENGTH_MAX];
};

// The library's own error exit ends the process: this one returns to the caller.
[[noreturn]] void JpegWriteFail(j_common_ptr info) {
    JpegWriteFailure *failure = reinterpret_cast<JpegWriteFailure *>(info->err);
    (*info->err->format_message)(info, failure->why);
    std::longjmp(failure->jump, 1);
}

void JpegWriteQuiet(j_common_ptr, int) {}

// Everything between setjmp and a longjmp lives outside this frame.
bool Compress(jpeg_compress_struct *info, JpegWriteFailure *failure, const std::uint8_t *rgb,
              int width, int height, int quality, unsigned char **bytes, unsigned long *size) {
    if (setjmp(failure->jump)) {
        return false;
    }
    jpeg_create_compress(info);
    jpeg_mem_dest(info, bytes, size);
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
        std::memset(&info, 0, sizeof info);
        failure.why[0] = '\0';
        info.err = jpeg_std_error(&failure.manager);
        failure.manager.error_exit = JpegWriteFail;
        failure.manager.emit_message = JpegWriteQuiet;
        unsigned char *bytes = nullptr;
        unsigned long size = 0;
        const int level = quality <= 0 ? 75 : (quality > 100 ? 100 : quality);
        if (Compress(&info, &failure, rgb, width, height, level, &bytes, &size)) {
            written = WriteAllBytes(fd, reinterpret_cast<const char *>(bytes), size, error);
        } else {
            error = failure.why;
        }
        jpeg_destroy_compress(&info);
        std::free(bytes);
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
