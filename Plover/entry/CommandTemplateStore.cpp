/*
 * Keeps numbered templates per key and hands out one per request, by turn or by chance. Register
 * fills two maps with the same keys: one holds the templates, the other the number due next in
 * turn. Get reads both, and when a key has no templates it goes on with the "$" key, whose one
 * counter then serves all such keys together.
 */
#include "entry/CommandTemplateStore.h"

namespace plover {

const wchar_t *const kToggle = L"toggle";

namespace detail {

wchar_t FirstCharacter(const std::wstring &key) {
    return key.empty() ? L'\0' : key[0];
}
wchar_t AnyCharacter() {
    return L'$';
}
std::wstring WholeText(const std::wstring &key) {
    return key;
}
std::wstring AnyText() {
    return L"$";
}

template <class Key, Key (*KeyOf)(const std::wstring &), Key (*AnyKey)()>
bool TemplateStore<Key, KeyOf, AnyKey>::Register(const std::wstring &key,
                                                 const std::wstring &text) {
    const Key k = KeyOf(key);
    auto &numbered = templates_[k];
    // Numbers run from 1 to n without gaps, as entries leave only through Clear, which empties
    // both maps: with two stored, 3 is free.
    const auto number = static_cast<std::int32_t>(numbered.size()) + 1;
    if (!numbered.emplace(number, text).second) {
        return false;
    }
    // An existing counter stays as it is, so a template registered later does not restart the
    // turn.
    counters_.emplace(k, 1);
    return true;
}

template <class Key, Key (*KeyOf)(const std::wstring &), Key (*AnyKey)()>
std::wstring TemplateStore<Key, KeyOf, AnyKey>::Get(const std::wstring &key,
                                                    const std::wstring &mode,
                                                    RandomGenerator &random) {
    Key k = KeyOf(key);
    auto list = templates_.find(k);
    if (list == templates_.end()) {
        k = AnyKey();
        list = templates_.find(k);
        if (list == templates_.end()) {
            return std::wstring();
        }
    }
    const auto n = static_cast<std::int32_t>(list->second.size());
    const bool toggle = mode == kToggle;
    std::int32_t number = 0;
    auto counter = counters_.find(k);
    if (toggle) {
        if (counter == counters_.end()) {
            return std::wstring();
        }
        number = counter->second;
    } else {
        number = random.Choose(n);
    }
    const auto chosen = list->second.find(number);
    if (chosen == list->second.end()) {
        return std::wstring();
    }
    if (toggle) {
        // With n = 3 the turns give 1, 2, 3, 1.
        counter->second = number < n ? number + 1 : 1;
    }
    return chosen->second;
}

template <class Key, Key (*KeyOf)(const std::wstring &), Key (*AnyKey)()>
std::int32_t TemplateStore<Key, KeyOf, AnyKey>::Count(const std::wstring &key) const {
    const auto list = templates_.find(KeyOf(key));
    return list == templates_.end() ? 0 : static_cast<std::int32_t>(list->second.size());
}

// The member bodies stand in this source file, so other units can link only the instantiations
// named here.
template class TemplateStore<wchar_t, FirstCharacter, AnyCharacter>;
template class TemplateStore<std::wstring, WholeText, AnyText>;

} // namespace detail
} // namespace plover
