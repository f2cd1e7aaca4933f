/*
 * Keeps an ordered list of name and text pairs under a reference count, and turns it into escaped
 * UTF-8 lines and back. LoadFile hands a file's bytes to Parse, which sends each pair through
 * Write, so the rules for names and duplicates hold for file input too. SaveFile takes the
 * opposite path through Serialize. The reference count is atomic, but the list has no lock, so
 * callers sharing a bag between threads must serialize their use of it.
 */
#include "platform/component/PropertyBagStore.h"
#include "platform/OwnFile.h"
#include "platform/component/Utf8Text.h"
#include "platform/ReadOpen.h"
#include <cstdio>
#include <cwctype>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qorv {
namespace component {

namespace {

// Folds one wide character at a time by the current C locale, so names of different lengths never
// match.
bool SameName(const std::wstring &a, const std::wstring &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

// Doubling the backslash keeps a literal backslash followed by n distinct from an escaped newline.
// "=" stays bare: Write refuses it in names, and Parse splits at the first one.
std::string Escape(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out.push_back(c);
    }
    return out;
}

// The reverse of Escape; an unknown or trailing backslash stays as it is.
std::string Unescape(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            // Both characters of the pair are consumed at once: two backslashes and an n give one
            // backslash and an n, not a backslash and a newline.
            if (next == '\\' || next == 'n' || next == 'r') {
                out.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : '\\');
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace

PropertyBagStore *PropertyBagStore::Create() {
    return new PropertyBagStore();
}

int32_t PropertyBagStore::QueryInterface(const Guid &iid, void **out) {
    if (!out)
        return E_POINTER;
    if (iid == Unknown::IID || iid == PropertyBag::IID) {
        *out = static_cast<PropertyBag *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t PropertyBagStore::AddRef() {
    return ++references_;
}

uint32_t PropertyBagStore::Release() {
    // The count is kept in a local because the member is gone after the delete.
    const uint32_t left = --references_;
    if (left == 0)
        delete this;
    return left;
}

int32_t PropertyBagStore::Read(const std::wstring &name, Variant *value) {
    if (!value)
        return E_POINTER;
    for (const auto &item : items_) {
        if (SameName(item.first, name)) {
            *value = Variant::Text(item.second);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

int32_t PropertyBagStore::Write(const std::wstring &name, const Variant &value) {
    if (name.empty() || name.find(L'=') != std::wstring::npos)
        return E_INVALIDARG;
    // Converting before the search means that a value with no text form leaves the bag unchanged.
    Variant text;
    const int32_t result = value.ChangeType(Variant::E_VT_TEXT, &text);
    if (result != S_OK)
        return result;
    for (auto &item : items_) {
        if (SameName(item.first, name)) {
            item.second = text.TextValue();
            return S_OK;
        }
    }
    items_.emplace_back(name, text.TextValue());
    return S_OK;
}

std::string PropertyBagStore::Serialize() const {
    std::string bytes;
    for (const auto &item : items_)
        bytes += Escape(Utf8Text::Encode(item.first)) + "=" +
                 Escape(Utf8Text::Encode(item.second)) + "\n";
    return bytes;
}

bool PropertyBagStore::Parse(const std::string &bytes) {
    // The whole input is checked before any line is stored, so bad UTF-8 adds nothing. The later
    // Decode calls go unchecked because splitting and unescaping touch ASCII bytes only.
    std::wstring checked;
    if (!Utf8Text::Decode(bytes, &checked))
        return false;
    std::istringstream lines(bytes);
    std::string line;
    while (std::getline(lines, line)) {
        // Accepts CRLF files; a carriage return that belongs to a value was written as an escape
        // and survives.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // "a=b=c" gives the name "a" and the value "b=c".
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        std::wstring name;
        std::wstring value;
        Utf8Text::Decode(Unescape(line.substr(0, equals)), &name);
        Utf8Text::Decode(Unescape(line.substr(equals + 1)), &value);
        // Merges into the bag: a name already there gets the new value and keeps its place, and
        // names not in the input stay.
        Write(name, Variant::Text(value));
    }
    return true;
}

bool PropertyBagStore::LoadFile(const std::string &path) {
    // Through the one open: a regular file only, never waited for.
    std::ifstream in;
    qorv::platform::OpenReadStream(in, path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return Parse(bytes.str());
}

bool PropertyBagStore::SaveFile(const std::string &path, std::string *error) const {
    // A new file of a name no one can foresee, renamed over the old one.
    std::string why;
    const bool saved = platform::ReplaceOwnFile(path, Serialize(), 0600, why);
    if (error)
        *error = why;
    return saved;
}

} // namespace component
} // namespace qorv
