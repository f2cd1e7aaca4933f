#pragma once
// Command templates of the staging description, numbered per key, handed out in turn or at
// random. CommandTemplateStore keys by one character (a letter or "$"), PairCommandTemplateStore
// by the whole key text (two letters or "$").
#include <cstdint>
#include <map>
#include <string>

#include "entry/RandomGenerator.h"

namespace plover {

//! The switch text that chooses in turn; every other text chooses at random.
extern const wchar_t *const kToggle;

namespace detail {

//! The numbering and choosing rules shared by both stores; KeyOf maps a key text to its key.
template <class Key, Key (*KeyOf)(const std::wstring &), Key (*AnyKey)()> class TemplateStore {
public:
    //! Stores the template under the key with the key's next number (1 for a new key, whose
    //! counter then starts at 1). False only if that number were taken.
    bool Register(const std::wstring &key, const std::wstring &text);

    //! One template for the key, or for "$" when the key has none; empty when neither has any.
    //! Exactly "toggle" takes the key's counter and moves it on (n wraps to 1); any other mode
    //! draws from `random` and leaves the counter alone.
    std::wstring Get(const std::wstring &key, const std::wstring &mode, RandomGenerator &random);

    //! Removes every template and counter.
    void Clear() {
        counters_.clear();
        templates_.clear();
    }

    //! Number of templates under the key text (without the "$" fallback).
    std::int32_t Count(const std::wstring &key) const;

private:
    std::map<Key, std::int32_t> counters_;
    std::map<Key, std::map<std::int32_t, std::wstring>> templates_;
};

wchar_t FirstCharacter(const std::wstring &key);
wchar_t AnyCharacter();
std::wstring WholeText(const std::wstring &key);
std::wstring AnyText();

} // namespace detail

//! Keyed by the first character of the key text ("Anna" counts as "A").
class CommandTemplateStore
    : public detail::TemplateStore<wchar_t, detail::FirstCharacter, detail::AnyCharacter> {};

//! Keyed by the whole key text ("AB" and "BA" differ).
class PairCommandTemplateStore
    : public detail::TemplateStore<std::wstring, detail::WholeText, detail::AnyText> {};

} // namespace plover
