/*
 * Keeps numbered texts and picks one by the mode text, either in turn or by a draw. A pick first
 * settles the number and then looks it up, and the turn moves only after the lookup succeeded, so
 * a failed choice leaves it in place. The title variant holds its fonts in a second map under the
 * same numbers and needs both entries for a choice.
 */
#include "entry/TemplateSelector.h"

#include "entry/CommandTemplateStore.h"
#include "entry/KeywordTable.h"

namespace plover {

bool TemplateSelector::Add(const std::wstring &text) {
    // The key is the count plus one, so numbers run from 1 without gaps, which picking by count
    // relies on.
    return templates_.emplace(Count() + 1, text).second;
}

std::int32_t TemplateSelector::PickNumber(const std::wstring &mode, RandomGenerator &random) const {
    if (templates_.empty()) {
        return 0;
    }
    return mode == kToggle ? next_ : random.Choose(Count());
}

void TemplateSelector::Advance(const std::wstring &mode, std::int32_t k) {
    if (mode == kToggle) {
        // With three templates the turn goes 1, 2, 3 and back to 1.
        next_ = k < Count() ? k + 1 : 1;
    }
}

std::wstring TemplateSelector::Choose(const std::wstring &mode, RandomGenerator &random) {
    const std::int32_t k = PickNumber(mode, random);
    const auto chosen = templates_.find(k);
    if (chosen == templates_.end()) {
        return std::wstring();
    }
    Advance(mode, k);
    return chosen->second;
}

void TemplateSelector::Reset() {
    next_ = 1;
    templates_.clear();
}

TitleFonts TitleFonts::Default(const KeywordTable &keywords) {
    const std::wstring &mincho = keywords.Get(KeywordId::ms_mincho);
    return TitleFonts{mincho, L"Century", mincho, L"Century"};
}

bool TitleFonts::operator==(const TitleFonts &other) const {
    return japaneseTitle == other.japaneseTitle && englishTitle == other.englishTitle &&
           japaneseSubtitle == other.japaneseSubtitle && englishSubtitle == other.englishSubtitle;
}

bool TitleSelector::Add(const std::wstring &text, const TitleFonts &fonts) {
    // Checked before either map is touched, so that a refused title cannot shift the numbers of
    // the texts against those of the fonts.
    if (text.empty() || fonts.japaneseTitle.empty() || fonts.englishTitle.empty() ||
        fonts.japaneseSubtitle.empty() || fonts.englishSubtitle.empty()) {
        return false;
    }
    if (!TemplateSelector::Add(text)) {
        return false;
    }
    return fonts_.emplace(static_cast<std::int32_t>(fonts_.size()) + 1, fonts).second;
}

std::wstring TitleSelector::Choose(const std::wstring &mode, TitleFonts &fonts,
                                   RandomGenerator &random) {
    const std::int32_t k = PickNumber(mode, random);
    const auto chosen = templates_.find(k);
    const auto chosenFonts = fonts_.find(k);
    if (chosen == templates_.end() || chosenFonts == fonts_.end()) {
        return std::wstring();
    }
    fonts = chosenFonts->second;
    Advance(mode, k);
    return chosen->second;
}

void TitleSelector::Reset() {
    TemplateSelector::Reset();
    fonts_.clear();
}

} // namespace plover
