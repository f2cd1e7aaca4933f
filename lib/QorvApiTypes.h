#pragma once
// Basic scalar and text type names used throughout the engine's interfaces, the host API's
// among them (installed with QorvPlayer.h).
#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

typedef char CHAR8;          //!< one byte of Shift-JIS (CP932) or UTF-8 text
typedef wchar_t WCS16;       //!< one wide character (a code point here)
typedef std::uint8_t uCHAR8; //!< raw bytes, PCM data
typedef std::uint16_t uSHORT16;
typedef std::uint32_t uINT32;
typedef std::uint32_t uLONG32; //!< offsets and sizes of media data
typedef float FLOAT32;
typedef double DOUBLE64;
typedef std::string CSTRING;
typedef std::wstring WSTRING;
template <class T> using VECTOR = std::vector<T>;

//! Encoding of narrow text: -1 and 0 read as Shift-JIS, every other value as UTF-8.
enum E_TYPE_ENCODE : std::int32_t {
    E_TYPE_ENCODE_NONE = -1, //!< not given; read as Shift-JIS
    E_TYPE_ENCODE_SJIS = 0,  //!< Shift-JIS (code page 932)
    E_TYPE_ENCODE_UTF8 = 1,  //!< UTF-8 (code page 65001)
};

//! Why the last capture wrote no video (the capture status's `failure`).
enum E_CAPTURE_FAILURE : std::int32_t {
    E_CAPTURE_FAILURE_NONE = 0, //!< no failure: none encoded yet, or the video was written
    //! Too little was recorded for a video: no frame, no sound, or a single frame (a stop
    //! at or just after the play's start).
    E_CAPTURE_FAILURE_NOTHING_RECORDED = 1,
    //! The work folder's files could not be read.
    E_CAPTURE_FAILURE_WORK_FILES = 2,
    //! The video file could not be written (its folder missing or not writable, a full disk).
    E_CAPTURE_FAILURE_VIDEO_FILE = 3,
};

} // namespace qorv
