#pragma once
// SkinTable: the 22 elements of the player's skin, read from the skin folder's skin.def.
#include <array>
#include <string>

#include "frontend/core/SkinImage.h"

namespace qorvpl {

//! The entries of the table, in skin.def's order of keys.
enum E_SKIN_ENTRY : int {
    SKIN_QORV_DIALOG,
    SKIN_EDIT_DIALOG,
    SKIN_QORV_PLAYER,
    SKIN_EDIT_AREA,
    SKIN_FILE_NAME,
    SKIN_TITLE_IMAGE,
    SKIN_PROGRESS_SWITCH,
    SKIN_PROGRESS_BACK,
    SKIN_VOL_SWITCH,
    SKIN_VOL_BACK,
    SKIN_START_BUTTON,
    SKIN_PAUSE_BUTTON,
    SKIN_STOP_BUTTON,
    SKIN_MUTE_BUTTON,
    SKIN_EDIT_BUTTON,
    SKIN_MENU_BUTTON,
    SKIN_MIN_BUTTON,
    SKIN_CLOSE_BUTTON,
    SKIN_CHANGE_BUTTON,
    SKIN_FIL_BUTTON,
    SKIN_QUESTION_BUTTON,
    SKIN_CHANGE_MODE,
    SKIN_ENTRY_COUNT
};

class SkinTable {
public:
    //! The one table of the process, empty until Load.
    static SkinTable &GetInstance();

    SkinTable() = default;

    //! Reads skin.def from `skinFolder` (relative to the program folder unless absolute); when
    //! that folder has none, from "Skin/Default(500x375)" and then "Skin/Small(320x240)" in the
    //! program folder. Returns 1 when `skinFolder` was used, 0 after a fallback; throws
    //! Exception "It failed from the specified folder to reading [skin.def]." when no folder
    //! has one.
    int Load(const std::wstring &skinFolder);
    //! The same with the fallbacks and relative folders taken in `baseFolder`.
    int Load(const std::wstring &skinFolder, const std::wstring &baseFolder);

    //! Replaces every entry by what the text of a skin.def (code page 932) gives, image paths
    //! formed in `skinFolder`. Never fails: lines it cannot use are skipped.
    void Read(const std::string &bytes, const std::wstring &skinFolder);

    //! The folder the table was loaded from (the base folder of the last Load).
    const std::wstring &Folder() const { return m_folder; }
    //! The skin folder whose skin.def was read.
    const std::wstring &SkinFolder() const { return m_skinFolder; }

    SkinImage &At(E_SKIN_ENTRY entry) { return m_entries[static_cast<std::size_t>(entry)]; }
    const SkinImage &At(E_SKIN_ENTRY entry) const {
        return m_entries[static_cast<std::size_t>(entry)];
    }

    //! The key of an entry in skin.def ("QORV_DIALOG"); null outside the table.
    static const char *KeyName(int entry);

private:
    std::wstring m_folder;
    std::wstring m_skinFolder;
    std::array<SkinImage, SKIN_ENTRY_COUNT> m_entries{};
};

//! The leading decimal integer of `text` after blanks, with an optional sign; 0 when there is
//! none. Saturates at the int range instead of overflowing.
int SkinNumber(const std::wstring &text);

} // namespace qorvpl
