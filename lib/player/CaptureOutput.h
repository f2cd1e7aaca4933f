#pragma once
// The end of a capture: the names of the video and its thumbnail, and the encoding, with the
// seams through which tests fix the clock and watch the encoding.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "sound/SoundTypes.h"
#include "foundation/QorvTypes.h"

namespace qorv {

class CToWMV;

class CaptureOutput {
public:
    //! The video and thumbnail paths in `folder` (a "/" is added unless it ends in "/" or "\"):
    //! with a `name`, folder + name and the same path with ".jpg" in place of its extension;
    //! without one, "vyn-" and the local time `local` as YYYYMMDDhhmmss, with ".wmv" and ".jpg".
    static void BuildPaths(const WSTRING &folder, const WSTRING *name, const std::tm &local,
                           WSTRING &video, WSTRING &thumbnail);
    //! The local time now; the zeroed time when it cannot be converted.
    static std::tm LocalNow();

    //! Test seam: the calendar time in seconds used by LocalNow (null: the system's).
    typedef std::int64_t (*TimeSource)();
    static void SetTimeSourceForTesting(TimeSource source);

    //! Test seam: what Encode calls in place of the capture object's encoding (empty: that).
    typedef std::function<HRESULT(CToWMV &capture, const WCS16 *workFolder, const WCS16 *video,
                                  const WCS16 *thumbnail, uINT32 thumbnailTime)>
        Encoder;
    static void SetEncoderForTesting(Encoder encoder);

    //! Encodes the `frames` the capture wrote in `workFolder` (its private folder) and its
    //! recording there into the two files.
    static HRESULT Encode(CToWMV &capture, const WCS16 *workFolder,
                          const std::vector<std::string> &frames, const WCS16 *video,
                          const WCS16 *thumbnail, uINT32 thumbnailTime);
};

} // namespace qorv
