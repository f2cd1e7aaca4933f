// Encodes a capture work folder (the "@vyn-" recording and frame pictures) into a video file
// with the engine's capture object.
//
//   qorv-wmv [--size 0|1|2] [--rate 10|15|30] [--quality 20|50|100] [--thumb-ms T]
//            [--log FOLDER] --out OUT.wmv FOLDER
//
// The thumbnail is OUT with ".jpg" in place of its extension, copied from the frame at engine
// time T (0: none). --log writes ERROR lines to FOLDER/VynPlayer.log. Exit status: 0 encoded,
// 1 the encoding failed, 2 usage, 3 engine exception.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture/CToWMV.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"

namespace {

// Returns the usage exit status itself, so a failed check in main can print the help and leave in
// one statement.
int Usage() {
    std::fprintf(stderr, "usage: qorv-wmv [--size 0|1|2] [--rate 10|15|30] [--quality 20|50|100] "
                         "[--thumb-ms T] [--log FOLDER] --out OUT.wmv FOLDER\n");
    return 2;
}

qorv::WSTRING Wide(const std::string &utf8) {
    qorv::WSTRING wide;
    qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8);
    return wide;
}

// Accepts text only when strtol consumed all of it: "30" passes, "30x" stops at the x and fails.
// Empty text needs its own test, because strtol then leaves `end` on the terminator. `value` is
// overwritten even on failure, and ranges are left to the caller.
bool Number(const std::string &text, long &value) {
    char *end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0';
}

} // namespace

int main(int argc, char **argv) {
    // These defaults stand for options not given and lie within the limits checked below.
    long size = 1, rate = 30, quality = 50, thumb = 0;
    std::string out, folder, logFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that comes last without its value matches no branch below and, starting with
        // '-', ends in the usage message.
        const bool hasValue = i + 1 < argc;
        if (arg == "--size" && hasValue) {
            if (!Number(argv[++i], size) || size < 0 || size > 2) {
                return Usage();
            }
        } else if (arg == "--rate" && hasValue) {
            if (!Number(argv[++i], rate) || (rate != 10 && rate != 15 && rate != 30)) {
                return Usage();
            }
        } else if (arg == "--quality" && hasValue) {
            if (!Number(argv[++i], quality) || (quality != 20 && quality != 50 && quality != 100)) {
                return Usage();
            }
        } else if (arg == "--thumb-ms" && hasValue) {
            // The upper bound keeps the later cast to a 32-bit unsigned value lossless.
            if (!Number(argv[++i], thumb) || thumb < 0 || thumb > 0xFFFFFFFFL) {
                return Usage();
            }
        } else if (arg == "--out" && hasValue) {
            out = argv[++i];
        } else if (arg == "--log" && hasValue) {
            logFolder = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
            // Only one bare argument is taken; a second finds `folder` filled and is refused.
            folder = arg;
        } else {
            return Usage();
        }
    }
    if (out.empty() || folder.empty()) {
        return Usage();
    }
    try {
        if (!logFolder.empty()) {
            qorv::Log::SetLevel(1);
            qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
            qorv::Log::SetDir(logFolder);
        }
        std::string thumbnail = out;
        const std::size_t slash = thumbnail.rfind('/');
        // A dot counts as an extension only after the last slash: "a.b/clip.wmv" gives
        // "a.b/clip.jpg", while "a.b/clip" keeps its folder name and gives "a.b/clip.jpg" too.
        const std::size_t dot = thumbnail.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            thumbnail.erase(dot);
        }
        thumbnail += ".jpg";
        qorv::CToWMV capture;
        capture.m_SizeIndex = static_cast<qorv::uINT32>(size);
        // Ten million units a second divided by the rate, fraction dropped: 30 gives 333333.
        capture.m_FrameDuration = rate == 10 ? 1000000 : rate == 15 ? 666666 : 333333;
        capture.m_Quality = static_cast<std::int32_t>(quality);
        // Called once the size, duration and quality above are set, and before the encoding
        // starts.
        capture.RebuildInputMediaType();
        const qorv::WSTRING wideFolder = Wide(folder);
        // The temporaries made by Wide live until this whole call ends, so their pointers hold
        // throughout it.
        capture.ToWMV(wideFolder.c_str(), wideFolder.c_str(), Wide(out).c_str(),
                      Wide(thumbnail).c_str(), static_cast<qorv::uINT32>(thumb), nullptr, nullptr);
        // Success is read from the object's state after the call; any value but 3 counts as
        // failure.
        if (capture.m_EncodeState != 3) {
            std::fprintf(stderr, "qorv-wmv: the encoding failed (state 0x%X)\n",
                         capture.m_EncodeState);
            return 1;
        }
        return 0;
    } catch (...) {
        std::fprintf(stderr, "qorv-wmv: engine exception\n");
        return 3;
    }
}
