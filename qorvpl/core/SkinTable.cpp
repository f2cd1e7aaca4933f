/*
 * Turns the text of a skin.def into a table of skin elements looked up by E_SKIN_ENTRY. Load
 * settles which folder supplies the file, trying the wanted one and then the fallbacks, and passes
 * the bytes and that folder to Read. Read decodes them, splits the lines at commas and lets the
 * key's row in kRules decide which fields of the SkinImage the values fill. A row's position in
 * kRules is also its index in the table, so rules, enum and entries must stay in step. Unusable
 * lines are skipped, but no readable file in any folder ends in an exception.
 */
#include "qorvpl/core/SkinTable.h"

#include <climits>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/CodePage.h"
#include "platform/PathLayer.h"
#include "platform/ProgramFolder.h"
#include "frontend/core/Exception.h"
#include "platform/ReadOpen.h"

namespace qorvpl {

namespace {

const wchar_t *const kSource = L"SkinData";

// What follows the key on a line of skin.def.
enum class Values { Image, Size, Rect, Position, PositionImage, PositionTwoImages };

struct EntryRule {
    const char *key;
    Values values;
    int kind; // set when the key is read
};

// Rows must follow the order of E_SKIN_ENTRY, because Read uses the row number as the index into
// m_entries. A row left out would leave a null key at the end, which the key comparison in Read
// would dereference.
const EntryRule kRules[SKIN_ENTRY_COUNT] = {
    {"QORV_DIALOG", Values::Image, 0},
    {"EDIT_DIALOG", Values::Size, 0},
    {"QORV_PLAYER", Values::Rect, 0},
    {"EDIT_AREA", Values::Rect, 0},
    {"FILE_NAME", Values::Position, 0},
    {"TITLE_IMAGE", Values::PositionImage, 0},
    {"PROGRESS_SWITCH", Values::PositionImage, 0},
    {"PROGRESS_BACK", Values::PositionImage, 0},
    {"VOL_SWITCH", Values::PositionImage, 0},
    {"VOL_BACK", Values::PositionImage, 0},
    {"START_BUTTON", Values::PositionImage, 1},
    {"PAUSE_BUTTON", Values::PositionImage, 1},
    {"STOP_BUTTON", Values::PositionImage, 1},
    {"MUTE_BUTTON", Values::PositionImage, 2},
    {"EDIT_BUTTON", Values::PositionImage, 2},
    {"MENU_BUTTON", Values::PositionImage, 1},
    {"MIN_BUTTON", Values::PositionImage, 1},
    {"CLOSE_BUTTON", Values::PositionImage, 1},
    {"CHANGE_BUTTON", Values::PositionImage, 0},
    {"FIL_BUTTON", Values::PositionImage, 0},
    {"QUESTION_BUTTON", Values::PositionImage, 2},
    {"CHANGE_MODE", Values::PositionTwoImages, 0},
};

// The fallback skins, relative to the base folder, in the order they are tried.
const wchar_t *const kFallbackFolders[] = {L"Skin/Default(500x375)", L"Skin/Small(320x240)"};

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The non-empty fields of a line: several commas count as one.
std::vector<std::wstring> Fields(const std::wstring &line) {
    // Empty fields vanish, so they cannot hold a place: "FILE_NAME,,20" gives two fields, and Read
    // takes 20 as x. After a trailing comma the loop makes one last pass that adds nothing.
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t comma = line.find(L',', start);
        if (comma == std::wstring::npos)
            comma = line.size();
        if (comma > start)
            fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

// A file name as the line gives it: double quotes removed, blanks around it dropped.
std::wstring FileName(const std::wstring &field) {
    // Quotes go first, so blanks just inside them are dropped too. They do not protect a comma in
    // a name, since Fields has already split the line.
    std::wstring name;
    for (wchar_t c : field)
        if (c != L'"')
            name += c;
    std::size_t first = 0;
    while (first < name.size() && IsBlank(name[first]))
        ++first;
    std::size_t last = name.size();
    while (last > first && IsBlank(name[last - 1]))
        --last;
    return name.substr(first, last - first);
}

std::wstring Widen(const std::string &utf8) {
    std::wstring wide;
    qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kUtf8, utf8.data(), utf8.size(),
                                     wide);
    return wide;
}

// The folder as a base for relative names: absolute folders as they are, others in `base`.
std::wstring InBase(const std::wstring &folder, const std::wstring &base) {
    if (folder.empty() || qorv::platform::IsAbsolutePath(folder) || base.empty())
        return folder;
    return base + L"/" + folder;
}

bool ReadSkinFile(const std::wstring &folder, std::string &bytes) {
    // Without this check an empty folder would make the path "/skin.def" at the root of the file
    // system.
    if (folder.empty())
        return false;
    const std::string path = qorv::platform::SystemPath(folder + L"/skin.def");
    if (path.empty())
        return false;
    // Through the one open: a regular file only, never waited for.
    std::ifstream in;
    qorv::platform::OpenReadStream(in, path, std::ios::binary);
    if (!in)
        return false;
    // This replaces whatever an earlier attempt left in bytes. An empty file counts as read and
    // gives a table of default entries.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

SkinTable &SkinTable::GetInstance() {
    static SkinTable table;
    return table;
}

const char *SkinTable::KeyName(int entry) {
    if (entry < 0 || entry >= SKIN_ENTRY_COUNT)
        return nullptr;
    return kRules[entry].key;
}

int SkinNumber(const std::wstring &text) {
    std::size_t i = 0;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == L'\r' || text[i] == L'\n' ||
                               text[i] == L'\v' || text[i] == L'\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // The cap is one above INT_MAX so that a negated value can still reach INT_MIN exactly,
        // and it keeps the next multiplication by ten far inside long long. For "99999999999"
        // value ends at 2147483648 and the result is 2147483647; with a minus sign it is
        // -2147483648.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

void SkinTable::Read(const std::string &bytes, const std::wstring &skinFolder) {
    m_skinFolder = skinFolder;
    // Entries go back to their defaults first, so a key missing from the new file keeps nothing
    // from the previous skin.
    m_entries = {};
    std::wstring text;
    qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kShiftJis, bytes.data(),
                                     bytes.size(), text);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        // Lines are split at line feeds only, so a CR LF file leaves a CR that would otherwise end
        // up in the last file name.
        while (!line.empty() && (line.back() == L'\r' || line.back() == L'\n'))
            line.pop_back();
        if (line.empty() || line[0] == L'#')
            continue;
        const std::vector<std::wstring> fields = Fields(line);
        if (fields.empty())
            continue;
        int index = -1;
        for (int i = 0; i < SKIN_ENTRY_COUNT; ++i) {
            const char *key = kRules[i].key;
            // The key must match exactly: case counts, and a blank before the key or before its
            // comma makes the line unknown and so skipped.
            if (fields[0] == std::wstring(key, key + std::char_traits<char>::length(key))) {
                index = i;
                break;
            }
        }
        if (index < 0)
            continue;
        // A key that occurs twice writes to the same entry: the later line wins for the values it
        // gives, and those it omits keep the earlier line's.
        SkinImage &entry = m_entries[static_cast<std::size_t>(index)];
        entry.kind = kRules[index].kind;
        // The values in the order the key takes them; a line that stops early leaves the
        // rest as they were.
        std::vector<int *> numbers;
        std::vector<std::wstring *> images;
        // Pointers into the entry let the two loops below serve every layout.
        // "CHANGE_MODE,10,20,a.bmp,b.bmp" sets x to 10, y to 20, and image and image2 to the two
        // names under skinFolder.
        switch (kRules[index].values) {
        case Values::Image: images = {&entry.image}; break;
        case Values::Size: numbers = {&entry.width, &entry.height}; break;
        case Values::Rect: numbers = {&entry.x, &entry.y, &entry.width, &entry.height}; break;
        case Values::Position: numbers = {&entry.x, &entry.y}; break;
        case Values::PositionImage:
            numbers = {&entry.x, &entry.y};
            images = {&entry.image};
            break;
        case Values::PositionTwoImages:
            numbers = {&entry.x, &entry.y};
            images = {&entry.image, &entry.image2};
            break;
        }
        // Field 0 is the key. The counter runs on from the numbers to the images, so the numbers
        // must be consumed first.
        std::size_t field = 1;
        for (int *number : numbers)
            if (field < fields.size())
                *number = SkinNumber(fields[field++]);
        for (std::wstring *image : images)
            if (field < fields.size())
                *image = skinFolder + L"/" + FileName(fields[field++]);
    }
}

int SkinTable::Load(const std::wstring &skinFolder) {
    return Load(skinFolder, Widen(qorv::platform::ProgramFolder::Path()));
}

int SkinTable::Load(const std::wstring &skinFolder, const std::wstring &baseFolder) {
    m_folder = baseFolder;
    std::string bytes;
    std::wstring used = InBase(skinFolder, baseFolder);
    int result = 1;
    if (!ReadSkinFile(used, bytes)) {
        result = 0;
        used.clear();
        for (const wchar_t *fallback : kFallbackFolders) {
            const std::wstring folder = InBase(fallback, baseFolder);
            if (ReadSkinFile(folder, bytes)) {
                used = folder;
                break;
            }
        }
        if (used.empty())
            throw Exception(kSource, __LINE__,
                            L"It failed from the specified folder to reading [skin.def].");
    }
    // Reached only after a file was read, so a Load that throws leaves the entries and
    // SkinFolder() as they were, although Folder() already names the new base. Passing the folder
    // really used makes image paths point into the fallback when one was taken.
    Read(bytes, used);
    return result;
}

} // namespace qorvpl
