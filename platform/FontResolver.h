#pragma once
// Font files through fontconfig, standing where the engine expects the Windows fonts folder:
// a font-list entry (a file name and a family name) resolves to an installed font file.
#include <cstdint>
#include <string>
#include <vector>

namespace qorv {
namespace platform {

//! An installed font file that an entry resolved to.
struct ResolvedFont {
    std::string path;        //!< absolute UTF-8 path of the font file
    int faceIndex = 0;       //!< face inside the file (a substitute's own face)
    bool substitute = false; //!< true when the file is not the one the entry names
};

class FontResolver {
public:
    //! The family that stands in for the Japanese default file "msgothic.ttc".
    static const char *const kJapaneseDefaultFamily;

    //! Resolves a font-list entry, in this order: (1) an installed font whose file name equals
    //! `fileName` without regard to case (not a substitute: the caller keeps its own face);
    //! (2) for "msgothic.ttc", the family kJapaneseDefaultFamily; (3) a font whose family list
    //! holds `familyName` exactly. Never a best match beyond these: false when none applies.
    //! Both texts are UTF-8; either may be empty.
    static bool Resolve(const std::string &fileName, const std::string &familyName,
                        ResolvedFont &result);

    //! The installed faces that hold the character `code`, in fontconfig's order of preference
    //! for the family `family` (UTF-8; may be empty), `substitute` set in each; empty when no
    //! face has it or fontconfig cannot be used.
    static std::vector<ResolvedFont> ForCharacter(std::uint32_t code, const std::string &family);
};

} // namespace platform
} // namespace qorv
