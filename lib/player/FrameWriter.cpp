/*
 * Turns drawn frames into JPEG files while a capture runs, paced by the engine clock. A start
 * resets the capture's state; each drawing then has to pass the request flag, the time slot and
 * the repeated-name check before its pixels are read and encoded. The first successful write sets
 * the zero point for later names and slots. A failed write is kept for the owner to query and
 * blocks further frames until another start.
 */
#include "player/FrameWriter.h"

#include "scene/IrrlichtHeaders.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/SysRuntime.h"
#include "platform/GlBackBuffer.h"
#include "platform/JpegFileWriter.h"
#include "platform/OwnFile.h"
#include "platform/PathLayer.h"

namespace qorv {

namespace {

//! How far (100 ns units) the slots may lag behind the clock before they are given up.
const std::int64_t kCatchUpLimit = 10000000;

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// Zero padding to 16 digits makes names with the same prefix sort by time: 34 gives sixteen digits
// ending in 34.
std::string StampName(const char *prefix, uINT32 stamp) {
    char name[40];
    std::snprintf(name, sizeof name, "%s%016u.jpg", prefix, static_cast<unsigned int>(stamp));
    return name;
}

} // namespace

// The format is kept as a pointer, not copied, so it must stay valid for as long as a start may
// fall back on it.
FrameWriter::FrameWriter(irr::video::IVideoDriver *driver, const CHAR8 *folder,
                         const VIDEOINFOHEADER *format)
    : m_driver(driver), m_kind(Kind::None), m_defaultFolder(folder != nullptr ? folder : ""),
      m_defaultFormat(format) {
    if (driver == nullptr) {
        return;
    }
    switch (driver->getDriverType()) {
    case irr::video::EDT_OPENGL:
        m_kind = Kind::OpenGl;
        break;
    case irr::video::EDT_BURNINGSVIDEO:
    case irr::video::EDT_SOFTWARE:
        m_kind = Kind::Screenshot;
        break;
    default:
        break;
    }
}

FrameWriter::~FrameWriter() {
    StartCapture(false, nullptr, nullptr, m_quality, nullptr);
}

bool FrameWriter::StartCapture(bool on, const CHAR8 *folder, const VIDEOINFOHEADER *format,
                               std::int32_t quality, bool *request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!on) {
        // Stopping an idle writer leaves the state alone, so 2 appears only after a capture that
        // really ran.
        if (m_running) {
            m_running = false;
            m_request = nullptr;
            m_state = 2;
        }
        return true;
    }
    const std::string sjisFolder = folder != nullptr ? std::string(folder) : m_defaultFolder;
    const VIDEOINFOHEADER *useFormat = format != nullptr ? format : m_defaultFormat;
    m_running = false;
    m_frames = 0;
    m_state = 0;
    m_failed = false;
    m_failedFile.clear();
    m_failedCause.clear();
    if (sjisFolder.empty() || useFormat == nullptr) {
        return false;
    }
    // A driver without readable frames accepts the start but never runs, which keeps count and
    // state at 0.
    if (m_kind == Kind::None) {
        return true;
    }
    m_folder = WithSlash(platform::SystemPathNarrow(sjisFolder));
    m_written.clear();
    m_frameTime = useFormat->AvgTimePerFrame > 0 ? useFormat->AvgTimePerFrame : 0;
    m_quality = quality;
    m_request = request;
    m_started = false;
    m_startStamp = 0;
    m_nextSlot = 0;
    m_running = true;
    return true;
}

bool FrameWriter::Failure(std::string &file, std::string &cause) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_failed) {
        return false;
    }
    file = m_failedFile;
    cause = m_failedCause;
    return true;
}

std::vector<std::string> FrameWriter::WrittenFrames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}

// Reads the atomics without the mutex, so polling does not wait for a frame being encoded.
bool FrameWriter::GetCaptureStatus(uINT32 *value, uINT32 *state) const {
    if (value != nullptr) {
        *value = m_frames;
    }
    if (state != nullptr) {
        *state = m_state;
    }
    return !m_failed;
}

void FrameWriter::FrameDrawn() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running || m_failed) {
        return;
    }
    if (m_request != nullptr) {
        if (!__atomic_load_n(m_request, __ATOMIC_ACQUIRE)) {
            return;
        }
        // Once seen raised, the flag is not read again; lowering it later does not pause the
        // capture.
        m_request = nullptr;
    }
    const uINT32 now = SysTimeGetTime();
    std::string name;
    if (!m_started) {
        name = StampName("@vyn-", now);
    } else {
        // Unsigned subtraction keeps the elapsed time right when the clock wraps once past zero.
        const uINT32 elapsed = now - m_startStamp;
        const std::int64_t at = static_cast<std::int64_t>(elapsed) * 10000;
        // With a frame time of 333333, a drawing at 33 ms (330000) is skipped and one at 34 ms
        // (340000) is written.
        if (m_frameTime > 0 && at < m_nextSlot) {
            return;
        }
        name = StampName("vyn-", elapsed);
        if (!m_written.empty() && m_written.back() == name) {
            return; // a second drawing in the same millisecond: the frame is written
        }
        if (m_frameTime > 0) {
            // One frame a slot: a drawing that fell behind catches up a frame a draw, unless it
            // is more than a second behind (a stall), when the slots start again from now.
            m_nextSlot += m_frameTime;
            if (at - m_nextSlot >= kCatchUpLimit) {
                // Resumes at the first slot boundary after now: at 20000000 with a frame time of
                // 333333, 60 whole slots have passed, so the next is 61 * 333333 = 20333313.
                m_nextSlot = (at / m_frameTime + 1) * m_frameTime;
            }
        }
    }
    std::string error;
    if (!WriteFrame(name, error)) {
        // Told once by the player, which ends the capture as failed.
        m_failedFile = m_folder + name;
        m_failedCause = error;
        m_failed = true;
        return;
    }
    // Added only after the write succeeded, so the list never names a file that failed.
    m_written.push_back(name);
    if (!m_started) {
        m_started = true;
        // Uses the time taken before the write, so encoding the first frame counts as elapsed
        // time.
        m_startStamp = now;
        m_nextSlot = m_frameTime;
        m_state = 1;
    }
    ++m_frames;
}

// Runs with the mutex held by FrameDrawn, so a stop waits until the file is done.
bool FrameWriter::WriteFrame(const std::string &name, std::string &error) {
    const irr::core::dimension2d<irr::u32> size = m_driver->getScreenSize();
    int width = static_cast<int>(size.Width);
    int height = static_cast<int>(size.Height);
    std::vector<std::uint8_t> rgb;
    if (m_kind == Kind::Screenshot) {
        irr::video::IImage *image = m_driver->createScreenShot();
        if (image != nullptr) {
            // The picture as the renderer holds it, whatever size that is.
            const irr::core::dimension2d<irr::u32> shot = image->getDimension();
            width = static_cast<int>(shot.Width);
            height = static_cast<int>(shot.Height);
            rgb.resize(static_cast<std::size_t>(shot.Width) * shot.Height * 3);
            image->copyToScaling(rgb.data(), shot.Width, shot.Height, irr::video::ECF_R8G8B8,
                                 shot.Width * 3);
            image->drop();
        }
    } else if (!platform::ReadGlBackBuffer(width, height, rgb)) {
        rgb.clear();
    }
    // Catches a missing screenshot, a failed read and a zero-sized frame alike; 640 by 480 needs
    // exactly 921600 bytes.
    if (rgb.size() != static_cast<std::size_t>(width) * height * 3 || rgb.empty()) {
        error = "the frame cannot be read from the renderer";
        return false;
    }
    // A new file of ours, written through the open that made it: whatever stood at the name is
    // refused, and every write is checked.
    const int fd = platform::CreateOwnFile(m_folder + name, error);
    if (fd < 0) {
        return false;
    }
    return platform::WriteJpegAndClose(fd, rgb.data(), width, height, m_quality, error);
}

} // namespace qorv
