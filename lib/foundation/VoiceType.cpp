/*
 * Holds the constant table of predefined voice-type names and the rule that derives a short twin
 * from a language-tagged name. Each tagged name in the table stands directly before its twin, so
 * man_ja at index 0 is followed by man_j at index 1, which is also what VoiceTypeTwinName makes of
 * it.
 */
#include "foundation/VoiceType.h"

namespace qorv {

// The entries are 36 tagged names, 9 without a language and 47 named voices, 92 in all. The count
// must change with the list: with too few entries the rest would be null pointers, with too many
// the code does not compile.
const WCS16 *const VOICE_TYPE_NAMES[VOICE_TYPE_COUNT] = {
    // Generic types with a Japanese ("_ja", twin "_j") and an English ("_en", twin "_e") form.
    L"man_ja", L"man_j", L"oldman_ja", L"oldman_j", L"youngman_ja", L"youngman_j", L"woman_ja",
    L"woman_j", L"oldwoman_ja", L"oldwoman_j", L"youngwoman_ja", L"youngwoman_j", L"boy_ja",
    L"boy_j", L"girl_ja", L"girl_j", L"littlekid_ja", L"littlekid_j", L"man_en", L"man_e",
    L"oldman_en", L"oldman_e", L"youngman_en", L"youngman_e", L"woman_en", L"woman_e",
    L"oldwoman_en", L"oldwoman_e", L"youngwoman_en", L"youngwoman_e", L"boy_en", L"boy_e",
    L"girl_en", L"girl_e", L"littlekid_en", L"littlekid_e",
    // Generic types without a language.
    L"man", L"woman", L"youngman", L"youngwoman", L"oldman", L"oldwoman", L"boy", L"girl",
    L"littlekid",
    // Named voices of particular speech engines.
    L"AquesTalkM1", L"AquesTalkM2", L"AquesTalkF1", L"AquesTalkF2", L"AquesTalklmd1",
    L"AquesTalkJgr", L"AquesTalkR1", L"AquesTalkDvd", L"FineSpeechKeiko", L"FineSpeechTakashi",
    L"FineSpeechHajime", L"VoiceTextMiyu", L"VoiceTextShow", L"VoiceTextMisaki", L"VoiceTextHaruka",
    L"VoiceTextSayaka", L"FineSpeechTakashi8khz", L"FineSpeechTakashi16khz",
    L"FineSpeechTakashi22khz", L"FineSpeechKeiko8khz", L"FineSpeechKeiko16khz",
    L"FineSpeechKeiko22khz", L"FineSpeechMari8khzAnger", L"FineSpeechMari8khzDelight",
    L"FineSpeechMari8khzDolor", L"FineSpeechMari8khzEven", L"FineSpeechMari8khzGrudge",
    L"FineSpeechMari22khzAnger", L"FineSpeechMari22khzDelight", L"FineSpeechMari22khzDolor",
    L"FineSpeechMari22khzEven", L"FineSpeechMari22khzGrudge", L"VoiceSommelierVoice01",
    L"VoiceSommelierVoice02", L"VoiceSommelierVoice06", L"VoiceSommelierVoice07",
    L"VoiceSommelierVoice08", L"VoiceSommelierVoice09", L"VoiceSommelierVoice10", L"AITalkAkari",
    L"AITalkAnzu", L"AITalkKaho", L"AITalkKoutarou", L"AITalkNagisa", L"AITalkNanako",
    L"AITalkSeiji", L"OpenJTalk1"};

WSTRING VoiceTypeTwinName(const WSTRING &name) {
    // This also keeps size() - 3 below from wrapping round for shorter names; a bare "_ja" has no
    // name before its suffix.
    if (name.size() <= 3) {
        return WSTRING();
    }
    const WSTRING suffix = name.substr(name.size() - 3);
    if (suffix != L"_ja" && suffix != L"_en") {
        return WSTRING();
    }
    // "woman_en" gives "woman_e"; a twin passed in again gives an empty string, as its ending is
    // neither suffix.
    return name.substr(0, name.size() - 1);
}

} // namespace qorv
