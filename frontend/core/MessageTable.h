#pragma once
// CMessageTable: every text the player program shows, by key, with built-in Japanese defaults
// that section "STRING" of the language file (menu.ini) can replace.
#include <string>
#include <vector>

namespace qorvpl {

//! The fixed keys, in the table's order.
enum E_MESSAGE_KEY : int {
#define QORVPL_MESSAGE(key, text) key,
#include "frontend/core/MessageKeys.def"
#undef QORVPL_MESSAGE
    MESSAGE_KEY_COUNT
};

//! The error codes of the message boxes, in order.
enum E_ERROR_CODE : int {
#define QORVPL_ERROR(key, text, english) key,
#include "frontend/core/MessageKeys.def"
#undef QORVPL_ERROR
    ERROR_CODE_COUNT
};

//! Number of the upload categories STR_CATEGORY_1 to STR_CATEGORY_15.
constexpr int kCategoryCount = 15;

class CMessageTable {
public:
    //! The one table of the process, with the built-in texts until LoadFromIni.
    static CMessageTable &GetInstance();

    //! Reads every text from section "STRING" of the ini file at `path` (a missing file, section
    //! or key gives the built-in text; "\n" in a value becomes a line break; at most 1023
    //! characters), then the fifteen categories (default "error").
    void LoadFromIni(const std::wstring &path);

    //! The text of a fixed key; empty for a value outside the keys.
    const std::wstring &Text(E_MESSAGE_KEY key) const;
    //! A copy of the error text of `code`; empty for a code outside the enumeration. Under the
    //! engine's English configuration the built-in English text: every box of the program
    //! speaks the configured language (the language file holds the Japanese texts).
    std::wstring GetErrorText(int code) const;
    //! The category texts read by the last LoadFromIni (index 0 is STR_CATEGORY_1).
    const std::vector<std::wstring> &Categories() const { return m_categories; }

    //! Key name and built-in text of a fixed key (null outside the keys).
    static const wchar_t *KeyName(E_MESSAGE_KEY key);
    static const wchar_t *DefaultText(E_MESSAGE_KEY key);
    //! Key name and built-in text of an error code (null outside the codes).
    static const wchar_t *ErrorKeyName(int code);
    static const wchar_t *DefaultErrorText(int code);
    //! The built-in English text of an error code (null outside the codes).
    static const wchar_t *EnglishErrorText(int code);

private:
    CMessageTable();

    std::vector<std::wstring> m_texts;
    std::vector<std::wstring> m_categories;
    std::vector<std::wstring> m_errors;
};

} // namespace qorvpl
