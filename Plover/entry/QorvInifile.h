#pragma once
// Reader of one settings file in the host program's folder.
#include <string>

#include "platform/ProfileFile.h"

namespace qorv {

class QorvInifile {
public:
    //! Values of this many characters or more are refused.
    static constexpr std::size_t kValueLimit = 127;

    virtual ~QorvInifile() = default;
    //! Reads the settings from the file in `folder`.
    virtual bool Load(const std::wstring &folder) = 0;
    //! Releases what Load read.
    virtual bool Free() = 0;

    //! Points the reader at folder/name and parses that file once; false for an empty name.
    //! A missing file reads as an empty one.
    bool SetFile(const std::wstring &folder, const std::wstring &name);
    //! The value of a key (the default when the file, section or key is missing) into `value`;
    //! false when it has 127 characters or more.
    bool GetProfileText(const std::wstring &section, const std::wstring &key,
                        const std::wstring &defaultValue, std::wstring &value) const;
    const std::wstring &GetPath() const { return path_; }

private:
    std::wstring path_;
    platform::ProfileFile file_;
};

} // namespace qorv
