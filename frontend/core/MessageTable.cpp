/*
 * Holds the program's texts in vectors indexed by the key and code enumerations. The enumerations
 * and the built-in arrays are generated from the same MessageKeys.def, so an enumerator is also
 * the index of its entry. The constructor copies the built-in texts; LoadFromIni then overwrites
 * them from the language file, while lookups check the range first.
 */
#include "frontend/core/MessageTable.h"

#include "platform/ProfileFile.h"
#include "player/ConfiguredDriver.h"

#include "frontend/core/TextFormat.h"

namespace qorvpl {

namespace {

struct Entry {
    const wchar_t *key;
    const wchar_t *text;
};

const Entry kMessages[] = {
#define QORVPL_MESSAGE(key, text) {L## #key, text},
#include "frontend/core/MessageKeys.def"
#undef QORVPL_MESSAGE
};

struct ErrorEntry {
    const wchar_t *key;
    const wchar_t *text;
    // Has no counterpart in the language file: LoadFromIni replaces the other text and leaves this
    // one alone.
    const wchar_t *english;
};

const ErrorEntry kErrors[] = {
#define QORVPL_ERROR(key, text, english) {L## #key, text, english},
#include "frontend/core/MessageKeys.def"
#undef QORVPL_ERROR
};

// The enumerators index these arrays unchecked in LoadFromIni, so the sizes must agree.
static_assert(sizeof kMessages / sizeof kMessages[0] == MESSAGE_KEY_COUNT, "one entry a key");
static_assert(sizeof kErrors / sizeof kErrors[0] == ERROR_CODE_COUNT, "one entry a code");

const wchar_t *const kSection = L"STRING";
const wchar_t *const kCategoryDefault = L"error";

// A value's "\" "n" pairs become line breaks.
std::wstring WithLineBreaks(const std::wstring &value) {
    std::wstring text;
    text.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash before any other character, or at the very end, is kept. There is no escape
        // for the pair itself: in "a\\n" the first backslash stays and the second still joins the
        // "n" into a line break.
        if (value[i] == L'\\' && i + 1 < value.size() && value[i + 1] == L'n') {
            text += L'\n';
            ++i;
        } else {
            text += value[i];
        }
    }
    return text;
}

std::wstring Read(const qorv::platform::ProfileFile &file, const wchar_t *key,
                  const wchar_t *defaultText) {
    std::wstring value;
    // The length limit applies to the raw value, so a "\n" pair counts as two characters against
    // it.
    file.GetString(kSection, key, defaultText, value, kShortTextMax + 1);
    return WithLineBreaks(value);
}

} // namespace

CMessageTable &CMessageTable::GetInstance() {
    static CMessageTable table;
    return table;
}

// Fills both vectors to full length, so lookups work before any file is loaded; the categories
// stay empty until then.
CMessageTable::CMessageTable() {
    for (const Entry &entry : kMessages)
        m_texts.push_back(entry.text);
    for (const ErrorEntry &entry : kErrors)
        m_errors.push_back(entry.text);
}

void CMessageTable::LoadFromIni(const std::wstring &path) {
    qorv::platform::ProfileFile file;
    file.Load(path); // a missing file reads as empty: every text keeps its default
    // The fallback is the built-in text, not the current one, so a second load keeps nothing from
    // the first. Strings are assigned in place: a reference obtained earlier from Text shows the
    // new text.
    for (int i = 0; i < MESSAGE_KEY_COUNT; ++i)
        m_texts[i] = Read(file, kMessages[i].key, kMessages[i].text);
    // Without this a second load would append another fifteen entries after the old ones.
    m_categories.clear();
    for (int i = 1; i <= kCategoryCount; ++i) {
        const std::wstring key = L"STR_CATEGORY_" + std::to_wstring(i);
        m_categories.push_back(Read(file, key.c_str(), kCategoryDefault));
    }
    for (int i = 0; i < ERROR_CODE_COUNT; ++i)
        m_errors[i] = Read(file, kErrors[i].key, kErrors[i].text);
}

const std::wstring &CMessageTable::Text(E_MESSAGE_KEY key) const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::wstring empty;
    return key >= 0 && key < MESSAGE_KEY_COUNT ? m_texts[key] : empty;
}

std::wstring CMessageTable::GetErrorText(int code) const {
    if (code < 0 || code >= ERROR_CODE_COUNT)
        return std::wstring();
    return qorv::ConfiguredLanguageIsEnglish() ? std::wstring(kErrors[code].english)
                                               : m_errors[code];
}

const wchar_t *CMessageTable::KeyName(E_MESSAGE_KEY key) {
    return key >= 0 && key < MESSAGE_KEY_COUNT ? kMessages[key].key : nullptr;
}

const wchar_t *CMessageTable::DefaultText(E_MESSAGE_KEY key) {
    return key >= 0 && key < MESSAGE_KEY_COUNT ? kMessages[key].text : nullptr;
}

const wchar_t *CMessageTable::ErrorKeyName(int code) {
    return code >= 0 && code < ERROR_CODE_COUNT ? kErrors[code].key : nullptr;
}

const wchar_t *CMessageTable::DefaultErrorText(int code) {
    return code >= 0 && code < ERROR_CODE_COUNT ? kErrors[code].text : nullptr;
}

const wchar_t *CMessageTable::EnglishErrorText(int code) {
    return code >= 0 && code < ERROR_CODE_COUNT ? kErrors[code].english : nullptr;
}

} // namespace qorvpl
