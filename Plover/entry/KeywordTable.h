#pragma once
// The user-language words of FIL text: one slot per key of keyword.ini, section KEYWORD_STRING.
#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace plover {

//! One constant per key, in slot order (0 to 283).
enum class KeywordId : int {
#define QORV_KEYWORD(key) key,
#include "entry/KeywordKeys.def"
#undef QORV_KEYWORD
};

class KeywordTable {
public:
    static constexpr std::size_t kSlotCount = 284;
    //! What the profile reader returns for a missing file, section or key.
    static constexpr const wchar_t *kMissingText = L"keyword.ini error";
    //! Values of this many characters or more are refused.
    static constexpr std::size_t kValueLimit = 127;

    //! Why the last Load stopped.
    enum E_LOAD_FAILURE {
        E_LOAD_OK = 0,
        E_LOAD_NO_FILE,      //!< keyword.ini is missing or cannot be read
        E_LOAD_NO_KEY,       //!< the section or the key is missing
        E_LOAD_TOO_LONG,     //!< the value has 127 characters or more
        E_LOAD_MISSING_TEXT, //!< the value is the missing-text marker itself
    };

    //! Reads every key from folder/keyword.ini (the file is parsed once). True when all 284
    //! keys loaded; false at the first key that fails: the slots before it are replaced, the
    //! failing slot and those after it keep what they held.
    bool Load(const std::wstring &folder);

    //! The slot's text, or an empty text for a slot that never loaded (the converter ends a
    //! conversion whose load failed, so it never reads such a slot).
    const std::wstring &Get(KeywordId id) const;
    //! True when the slot holds a text.
    bool Has(KeywordId id) const { return slots_[Index(id)].has_value(); }

    //! Replaces one slot's text (tests and callers that build a table by hand).
    void Set(KeywordId id, const std::wstring &text) { slots_[Index(id)] = text; }

    //! The key of a slot as written in keyword.ini.
    static const char *KeyName(KeywordId id);
    //! The file that the last Load read.
    const std::wstring &LastPath() const { return lastPath_; }
    //! The key at which the last Load stopped, and why (E_LOAD_OK after a full load).
    KeywordId FailedKey() const { return failedKey_; }
    E_LOAD_FAILURE Failure() const { return failure_; }
    //! An English description of a failure reason.
    static const char *FailureText(E_LOAD_FAILURE failure);

private:
    static std::size_t Index(KeywordId id) { return static_cast<std::size_t>(id); }

    std::array<std::optional<std::wstring>, kSlotCount> slots_;
    std::wstring lastPath_;
    KeywordId failedKey_ = KeywordId::title;
    E_LOAD_FAILURE failure_ = E_LOAD_OK;
};

} // namespace plover
