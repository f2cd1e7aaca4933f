#pragma once
// Templates of titles, supers, pictures and background music: numbered in the order added, with
// one next-in-turn number for the whole selector.
#include <cstdint>
#include <map>
#include <string>

#include "entry/RandomGenerator.h"

namespace plover {

class KeywordTable;

class TemplateSelector {
public:
    //! Stores the template under the next number; false only if that number were taken.
    bool Add(const std::wstring &text);
    std::int32_t Count() const { return static_cast<std::int32_t>(templates_.size()); }
    //! Exactly "toggle" takes the next number and moves it on (n wraps to 1); any other mode
    //! draws from `random`. Empty (and nothing moved) when the selector is empty.
    std::wstring Choose(const std::wstring &mode, RandomGenerator &random);
    //! Empties the selector; the next number is 1 again.
    void Reset();

protected:
    //! The number that Choose takes; 0 for an empty selector (no draw then).
    std::int32_t PickNumber(const std::wstring &mode, RandomGenerator &random) const;
    //! Moves the next number on after template k was chosen in toggle mode.
    void Advance(const std::wstring &mode, std::int32_t k);

    std::int32_t next_ = 1;
    std::map<std::int32_t, std::wstring> templates_;
};

//! The fonts of one title template: Japanese and English title font, Japanese and English
//! subtitle font.
struct TitleFonts {
    std::wstring japaneseTitle;
    std::wstring englishTitle;
    std::wstring japaneseSubtitle;
    std::wstring englishSubtitle;

    //! A new record: keyword ms_mincho, "Century", keyword ms_mincho, "Century".
    static TitleFonts Default(const KeywordTable &keywords);
    bool operator==(const TitleFonts &other) const;
};

class TitleSelector : public TemplateSelector {
public:
    //! Refuses (false, nothing stored) a template or a font that is empty.
    bool Add(const std::wstring &text, const TitleFonts &fonts);
    //! As TemplateSelector::Choose; copies the chosen template's fonts into `fonts`. When there
    //! is no template, returns an empty text and leaves `fonts` and the next number alone.
    std::wstring Choose(const std::wstring &mode, TitleFonts &fonts, RandomGenerator &random);
    void Reset();

private:
    std::map<std::int32_t, TitleFonts> fonts_;
};

} // namespace plover
