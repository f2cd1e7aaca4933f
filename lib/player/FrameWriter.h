#pragma once
// The frame writer of a capture: while it runs, a drawn frame is written for each slot of the
// format's frame time that the engine clock has passed, as a new JPEG file in the capture's
// private folder, "@vyn-<clock>.jpg" for the first frame and "vyn-<milliseconds since it>.jpg"
// after it. The writer keeps the names it wrote: the capture object encodes those, never what
// the folder happens to hold.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "capture/CaptureMediaTypes.h"
#include "foundation/QorvTypes.h"

namespace irr {
namespace video {
class IVideoDriver;
}
} // namespace irr

namespace qorv {

class FrameWriter {
public:
    //! The writer of `driver` (null: none), given the capture object's work folder (Shift-JIS)
    //! and video format, which a start without its own uses.
    FrameWriter(irr::video::IVideoDriver *driver, const CHAR8 *folder,
                const VIDEOINFOHEADER *format);
    //! Stops a running capture first.
    ~FrameWriter();
    FrameWriter(const FrameWriter &) = delete;
    FrameWriter &operator=(const FrameWriter &) = delete;

    //! On: starts writing into `folder` (Shift-JIS; null: the one given at construction; a
    //! folder of the user's own that no one else may enter) at the format's frame time (null:
    //! the one given at construction) with the JPEG `quality`. With `request`, nothing is written before the flag it
    //! points to is raised. Off: stops, after a frame being written. False when a start lacks a
    //! folder or a format.
    bool StartCapture(bool on, const CHAR8 *folder, const VIDEOINFOHEADER *format,
                      std::int32_t quality, bool *request);
    //! `value`: the frames written by the last capture; `state`: 0 not writing (also while
    //! waiting for the request), 1 writing, 2 ended. False when a frame of the capture could not
    //! be written. A driver that keeps no pixels (the NULL driver) answers 0 and 0.
    bool GetCaptureStatus(uINT32 *value, uINT32 *state) const;

    //! The names of the frames the last capture wrote, in the order written (the first frame
    //! first).
    std::vector<std::string> WrittenFrames() const;

    //! True when a frame of the last capture could not be written: the file and the reason.
    //! The writer writes nothing more until the next start.
    bool Failure(std::string &file, std::string &cause) const;

    //! Called when a frame is drawn, before it is shown: writes it when it is due.
    void FrameDrawn();

    //! Whether the driver's frames can be read at all.
    bool CanWrite() const { return m_kind != Kind::None; }


private:
    enum class Kind { None, Screenshot, OpenGl };

    //! Writes the frame under `name`; false with the reason when it cannot be read or written.
    bool WriteFrame(const std::string &name, std::string &error);

    irr::video::IVideoDriver *m_driver;
    Kind m_kind;
    std::string m_defaultFolder; //!< Shift-JIS
    const VIDEOINFOHEADER *m_defaultFormat;

    mutable std::mutex m_mutex; //!< held while starting, stopping and writing
    bool m_running = false;
    std::string m_folder;         //!< UTF-8, ending in "/"
    std::int64_t m_frameTime = 0; //!< 100 ns units; 0 writes every frame
    std::int32_t m_quality = 50;
    bool *m_request = nullptr;
    bool m_started = false; //!< the first frame is written
    uINT32 m_startStamp = 0;
    std::int64_t m_nextSlot = 0; //!< 100 ns units since the first frame
    std::vector<std::string> m_written; //!< the names written, under m_mutex
    std::atomic<uINT32> m_frames{0};
    std::atomic<uINT32> m_state{0};
    std::atomic<bool> m_failed{false};
    std::string m_failedFile;  //!< under m_mutex
    std::string m_failedCause; //!< under m_mutex
};

} // namespace qorv
