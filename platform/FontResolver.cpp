/*
 * Finds installed font files through fontconfig, either for a file name and family name or for one
 * character. Both ways in make sure the library is initialised, build a pattern, and then take a
 * plain list or a sort by preference, from which path and face index are copied out. Patterns,
 * object sets and font sets are held by smart pointers, so an early return frees them. The fonts
 * inside a set belong to it and are used only while it lives.
 */
#include "platform/FontResolver.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace qorv {
namespace platform {

const char *const FontResolver::kJapaneseDefaultFamily = "IPAGothic";

namespace {

// Must stay in lower case, since Resolve compares it with a folded name.
const char kJapaneseDefaultFile[] = "msgothic.ttc";

struct FontSetDeleter {
    void operator()(FcFontSet *set) const { FcFontSetDestroy(set); }
};
struct PatternDeleter {
    void operator()(FcPattern *pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet *set) const { FcObjectSetDestroy(set); }
};

//! Loads the configuration once (FONTCONFIG_FILE is read here); false when it cannot.
bool EnsureInitialised() {
    static std::mutex mutex;
    static bool initialised = false;
    std::lock_guard<std::mutex> lock(mutex);
    // A failed FcInit leaves the flag false, so the next call tries again; the lock keeps two
    // threads from initialising at once.
    if (!initialised) {
        initialised = FcInit() == FcTrue;
    }
    return initialised;
}

//! Lower case of ASCII letters only, so a result never depends on the process locale.
std::string FoldAscii(const std::string &text) {
    std::string folded(text);
    for (char &c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

std::string BaseName(const std::string &path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text fontconfig returns belongs to the pattern, so it is copied into `file`. A pattern
// without an index gives face 0, because the failed lookup leaves `index` as it was set.
bool FileOf(FcPattern *font, std::string &file, int &index) {
    FcChar8 *value = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &value) != FcResultMatch || value == nullptr) {
        return false;
    }
    file = reinterpret_cast<const char *>(value);
    index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    return true;
}

// A font can carry several family names, for example one for each language, so values 0, 1, 2 and
// on are tried until fontconfig has no more. The comparison is by exact bytes: "ipagothic" does
// not match "IPAGothic".
bool HasFamily(FcPattern *font, const std::string &family) {
    FcChar8 *value = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        if (value != nullptr && family == reinterpret_cast<const char *>(value)) {
            return true;
        }
    }
    return false;
}

//! (1): every installed face whose file name matches; the exact spelling first, then the
//! first path in byte order, so the choice does not depend on the order fontconfig lists.
bool FindByFileName(const std::string &fileName, ResolvedFont &result) {
    std::unique_ptr<FcPattern, PatternDeleter> all(FcPatternCreate());
    // The empty pattern matches every installed font; the object set limits what is returned for
    // each to its file and index.
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FILE, FC_INDEX, static_cast<char *>(nullptr)));
    if (!all || !objects) {
        return false;
    }
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(nullptr, all.get(), objects.get()));
    if (!fonts) {
        return false;
    }
    const std::string wanted = FoldAscii(fileName);
    std::vector<std::pair<bool, std::string>> found; // (not exact spelling, path)
    for (int i = 0; i < fonts->nfont; ++i) {
        std::string file;
        int index = 0;
        if (!FileOf(fonts->fonts[i], file, index)) {
            continue;
        }
        const std::string name = BaseName(file);
        if (FoldAscii(name) == wanted) {
            // A collection is listed once for each of its faces, so the same path can be added
            // more than once; only the first after sorting is used.
            found.emplace_back(name != fileName, file);
        }
    }
    if (found.empty()) {
        return false;
    }
    // False sorts before true, so exact spellings lead. For "Arial.ttf", the pairs (true,
    // "/a/arial.ttf") and (false, "/b/Arial.ttf") put the second first, although its path is later
    // in byte order.
    std::sort(found.begin(), found.end());
    result.path = found.front().second;
    // The index read above is dropped: the match is on the file as a whole, and the entry's own
    // face applies, not the one that happened to be listed.
    result.faceIndex = 0;
    result.substitute = false;
    return true;
}

//! (2) and (3): fontconfig's own order of preference for the family, but only faces whose
//! family list holds the name exactly; nothing else stands in.
bool FindByFamily(const std::string &family, ResolvedFont &result) {
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    if (!pattern) {
        return false;
    }
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    // These two calls must come before the sort: the first applies the configuration's rules,
    // which can add fallback families, and the second fills in properties still unset. Those added
    // families are why the sorted fonts are checked by name below.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult status = FcResultNoMatch;
    // FcFalse turns off trimming, so a font is not left out merely because earlier ones already
    // cover its characters.
    std::unique_ptr<FcFontSet, FontSetDeleter> sorted(
        FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &status));
    if (!sorted) {
        return false;
    }
    for (int i = 0; i < sorted->nfont; ++i) {
        FcPattern *font = sorted->fonts[i];
        std::string file;
        int index = 0;
        if (HasFamily(font, family) && FileOf(font, file, index)) {
            result.path = file;
            result.faceIndex = index;
            result.substitute = true;
            return true;
        }
    }
    return false;
}

} // namespace

// Tries the steps from the most exact to the least and stops at the first success. The finders
// write to `result` only when they succeed, so a failed step leaves nothing behind for the next.
bool FontResolver::Resolve(const std::string &fileName, const std::string &familyName,
                           ResolvedFont &result) {
    result = ResolvedFont();
    if (!EnsureInitialised()) {
        return false;
    }
    if (!fileName.empty() && FindByFileName(fileName, result)) {
        return true;
    }
    if (FoldAscii(fileName) == kJapaneseDefaultFile &&
        FindByFamily(kJapaneseDefaultFamily, result)) {
        return true;
    }
    if (!familyName.empty() && FindByFamily(familyName, result)) {
        return true;
    }
    result = ResolvedFont();
    return false;
}

std::vector<ResolvedFont> FontResolver::ForCharacter(std::uint32_t code,
                                                     const std::string &family) {
    std::vector<ResolvedFont> found;
    if (!EnsureInitialised()) {
        return found;
    }
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    FcCharSet *wanted = FcCharSetCreate();
    if (!pattern || wanted == nullptr) {
        // The character set is a plain pointer, so unlike the pattern it has to be freed by hand
        // on this way out.
        if (wanted != nullptr) {
            FcCharSetDestroy(wanted);
        }
        return found;
    }
    FcCharSetAddChar(wanted, static_cast<FcChar32>(code));
    if (!family.empty()) {
        // Another face of the same family first: its letters match the font's own.
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8 *>(family.c_str()));
    }
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted);
    FcCharSetDestroy(wanted); // the pattern holds its own reference
    // Runs after the family and character are in the pattern, so that the rules and the sort take
    // both into account.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult status = FcResultNoMatch;
    std::unique_ptr<FcFontSet, FontSetDeleter> sorted(
        FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &status));
    if (!sorted) {
        return found;
    }
    // The sort ranks every face; only those that hold the character count.
    for (int i = 0; i < sorted->nfont; ++i) {
        FcPattern *font = sorted->fonts[i];
        FcCharSet *charset = nullptr;
        // The set obtained here is borrowed from the font's pattern and must not be destroyed,
        // unlike `wanted` above.
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch ||
            charset == nullptr || !FcCharSetHasChar(charset, static_cast<FcChar32>(code))) {
            continue;
        }
        ResolvedFont face;
        if (FileOf(font, face.path, face.faceIndex)) {
            face.substitute = true;
            // Added in sorted order, so the front of the list is the preferred face; one without a
            // file path is left out.
            found.push_back(face);
        }
    }
    return found;
}

} // namespace platform
} // namespace qorv
