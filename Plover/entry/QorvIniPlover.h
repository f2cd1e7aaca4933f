#pragma once
// The converter's settings: the five talk speeds of section TALK of Plover.ini.
#include <optional>
#include <string>

#include "entry/QorvInifile.h"

namespace qorv {

class QorvIniPlover : public QorvInifile {
public:
    //! The keys of section TALK, in reading order.
    enum E_TALK_SPEED {
        E_SPEAK_NORMALLY,
        E_SPEAK_SLOW,
        E_SPEAK_VERY_SLOW,
        E_SPEAK_FAST,
        E_SPEAK_VERY_FAST,
        E_TALK_SPEED_COUNT
    };
    //! What a value may not be.
    static constexpr const wchar_t *kMissingText = L"Plover.ini error";

    ~QorvIniPlover() override { Free(); }

    //! Reads the five keys from folder/Plover.ini; a missing file, section or key gives the
    //! key's default. False at the first value of 127 characters or more, or equal to
    //! "Plover.ini error": the keys before it are replaced, that one and those after keep what
    //! they held.
    bool Load(const std::wstring &folder) override;
    bool Free() override;

    //! The text read for the key; the key's default when none was ever read.
    const std::wstring &Get(E_TALK_SPEED key) const;
    //! True when the key holds a text read from the settings.
    bool Has(E_TALK_SPEED key) const { return texts_[key].has_value(); }

    static const wchar_t *KeyName(E_TALK_SPEED key);
    static const std::wstring &DefaultText(E_TALK_SPEED key);

private:
    std::optional<std::wstring> texts_[E_TALK_SPEED_COUNT];
};

} // namespace qorv
