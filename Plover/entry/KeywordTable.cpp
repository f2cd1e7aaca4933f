/*
 * Fills a table of texts from keyword.ini and hands them out by key. One key list,
 * KeywordKeys.def, gives both the enum of the header and the name array here, so an id serves as
 * index into names and slots alike. Load walks the slots in that order and stops at the first one
 * that fails.
 */
#include "entry/KeywordTable.h"

#include "platform/ProfileFile.h"

namespace plover {

namespace {

// The list must hold exactly kSlotCount keys: a longer one does not compile, a shorter one leaves
// null names that Widen cannot measure.
const char *const kKeyNames[KeywordTable::kSlotCount] = {
#define QORV_KEYWORD(key) #key,
#include "entry/KeywordKeys.def"
#undef QORV_KEYWORD
};

std::wstring Widen(const char *ascii) {
    return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii));
}

} // namespace

bool KeywordTable::Load(const std::wstring &folder) {
    // Without a folder there is no file: never fall back to the root or the current folder.
    lastPath_ = folder.empty() ? std::wstring(L"keyword.ini") : folder + L"/keyword.ini";
    qorv::platform::ProfileFile file;
    const bool found = !folder.empty() && file.Load(lastPath_);
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        // Set ahead of the checks, so each early return already names its key; without a file that
        // is slot 0.
        failedKey_ = static_cast<KeywordId>(i);
        if (!found) {
            failure_ = E_LOAD_NO_FILE;
            return false;
        }
        const std::wstring *value = file.Find(L"KEYWORD_STRING", Widen(kKeyNames[i]));
        if (value == nullptr) {
            failure_ = E_LOAD_NO_KEY;
            return false;
        }
        if (value->size() >= kValueLimit) {
            failure_ = E_LOAD_TOO_LONG;
            return false;
        }
        if (*value == kMissingText) {
            failure_ = E_LOAD_MISSING_TEXT;
            return false;
        }
        slots_[i] = *value;
    }
    failure_ = E_LOAD_OK;
    return true;
}

const std::wstring &KeywordTable::Get(KeywordId id) const {
    // Static, so the returned reference outlives the call.
    static const std::wstring kNone;
    const auto &slot = slots_[Index(id)];
    return slot ? *slot : kNone;
}

const char *KeywordTable::KeyName(KeywordId id) {
    return kKeyNames[Index(id)];
}

const char *KeywordTable::FailureText(E_LOAD_FAILURE failure) {
    switch (failure) {
    case E_LOAD_OK:
        return "loaded";
    case E_LOAD_NO_FILE:
        return "the file is missing or cannot be read";
    case E_LOAD_NO_KEY:
        return "the key is missing from section KEYWORD_STRING";
    case E_LOAD_TOO_LONG:
        return "the value has 127 characters or more";
    case E_LOAD_MISSING_TEXT:
        return "the value is the text \"keyword.ini error\"";
    }
    return "unknown";
}

} // namespace plover
