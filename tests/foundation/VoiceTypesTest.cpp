// The predefined voice types, their lookup, and how VynConfig.xml fills them and their twins.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ConfigTestSupport.h"
#include "XmlWalkDump.h"
#include "foundation/ConfigData.h"
#include "foundation/VoiceType.h"

using qorv::ConfigData;
using qorv::VOICE_TYPE_COUNT;
using qorv::VOICE_TYPE_NAMES;
using qorv::VoiceTypeInfo;
using qorvtest::StoreFolder;
using qorvtest::Utf8;

namespace {

// The texts go into the XML unescaped, so names and values must not contain quotes or markup
// characters.
std::string Item(const std::string &name, const std::string &type, const std::string &value) {
    return "<Item name='" + name + "' type='" + type + "'>" + value + "</Item>";
}

std::string VoiceGroup(const std::string &type, const std::string &items) {
    return "<Group name='" + type + "'>" + items + "</Group>";
}

std::string Voices(const std::string &groups) {
    return "<Group name='Voice'>" + groups + "</Group>";
}

//! The four items that make a type usable.
std::string Usable(const std::string &engine, const std::string &voice, const std::string &level,
                   const std::string &lpf) {
    // All four items are needed, with exactly these types; the cases further down leave some out
    // or change a type and expect an invalid record.
    return Item("engineName", "char", engine) + Item("voiceName", "char", voice) +
           Item("adjustLevel", "float", level) + Item("adjustLpf", "float", lpf);
}

//! Every field of a record except its name, as one comparable text.
std::string Values(const VoiceTypeInfo &v) {
    // The order fixes the digits in the text: engine, voice, level, lpf, speed, alpha, pitch,
    // intonation, volume, stretch. "1111101000" thus means the first four plus speed and pitch.
    const bool given[] = {v.hasEngineName, v.hasVoiceName, v.hasAdjustLevel, v.hasAdjustLpf,
                          v.hasSpeed,      v.hasAlpha,     v.hasPitch,       v.hasIntonation,
                          v.hasVolume,     v.hasStretch};
    std::string flags;
    for (bool g : given) {
        flags += g ? '1' : '0';
    }
    char numbers[200];
    // %g prints six significant digits, which hides float rounding: -0.1f appears as -0.1 and 2.0f
    // as 2.
    std::snprintf(numbers, sizeof numbers, "%g %g %g %g %g %g %g %g", v.adjustLevel, v.adjustLpf,
                  v.speed, v.alpha, v.pitch, v.intonation, v.volume, v.stretch);
    return std::string(v.valid ? "valid " : "invalid ") + Utf8(v.engineName.c_str()) + "/" +
           Utf8(v.voiceName.c_str()) + " " + numbers + " " + flags;
}

// What Values gives for an untouched record: no engine or voice, eight zero numbers and ten clear
// flags.
const char kEmpty[] = "invalid / 0 0 0 0 0 0 0 0 0000000000";

} // namespace

TEST(VoiceTypes, NinetyTwoNamesInFixedOrder) {
    EXPECT_EQ(VOICE_TYPE_COUNT, 92u);
    // Sampled positions, mostly where one family of names ends and the next begins. A name
    // inserted or removed in between shifts the later ones and shows up here.
    const std::pair<std::size_t, const wchar_t *> fixed[] = {
        {0, L"man_ja"},
        {1, L"man_j"},
        {17, L"littlekid_j"},
        {18, L"man_en"},
        {35, L"littlekid_e"},
        {36, L"man"},
        {44, L"littlekid"},
        {45, L"AquesTalkM1"},
        {49, L"AquesTalklmd1"},
        {52, L"AquesTalkDvd"},
        {53, L"FineSpeechKeiko"},
        {61, L"FineSpeechTakashi8khz"},
        {76, L"FineSpeechMari22khzGrudge"},
        {77, L"VoiceSommelierVoice01"},
        {78, L"VoiceSommelierVoice02"},
        {79, L"VoiceSommelierVoice06"},
        {83, L"VoiceSommelierVoice10"},
        {84, L"AITalkAkari"},
        {90, L"AITalkSeiji"},
        {91, L"OpenJTalk1"},
    };
    for (const auto &f : fixed) {
        EXPECT_STREQ(VOICE_TYPE_NAMES[f.first], f.second) << f.first;
    }
    // Equal sizes prove that no name occurs twice, which a lookup by name depends on.
    std::set<std::wstring> distinct(VOICE_TYPE_NAMES, VOICE_TYPE_NAMES + VOICE_TYPE_COUNT);
    EXPECT_EQ(distinct.size(), VOICE_TYPE_COUNT);
    for (const wchar_t *missing : {L"VoiceSommelierVoice03", L"VoiceSommelierVoice04",
                                   L"VoiceSommelierVoice05", L"AquesTalkImd1"}) {
        EXPECT_EQ(distinct.count(missing), 0u) << Utf8(missing);
    }
}

TEST(VoiceTypes, EighteenTwinPairs) {
    struct Case {
        const wchar_t *name;
        const wchar_t *twin;
    };
    // The twin's name drops the last letter of "_ja" or "_en", exactly in that case and only at
    // the end of the name. Something must stand before the suffix, so "_ja" alone has no twin.
    // "x_ja" gets one although it is no predefined type: the function works on the text and does
    // not consult the table.
    const Case cases[] = {
        {L"man_ja", L"man_j"},
        {L"littlekid_en", L"littlekid_e"},
        {L"x_ja", L"x_j"},
        {L"_ja", L""},
        {L"_en", L""},
        {L"man_j", L""},
        {L"man", L""},
        {L"OpenJTalk1", L""},
        {L"man_JA", L""},
        {L"man_jap", L""},
        {L"", L""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(qorv::VoiceTypeTwinName(c.name), c.twin) << Utf8(c.name);
    }
    // In the table, every "_ja" or "_en" name is followed by its twin.
    int pairs = 0;
    for (std::size_t i = 0; i < VOICE_TYPE_COUNT; ++i) {
        const std::wstring twin = qorv::VoiceTypeTwinName(VOICE_TYPE_NAMES[i]);
        if (!twin.empty()) {
            // Guards the access to the next entry; a twinned name at the very end of the table
            // would read past it.
            ASSERT_LT(i + 1, VOICE_TYPE_COUNT);
            EXPECT_EQ(twin, VOICE_TYPE_NAMES[i + 1]);
            ++pairs;
        }
    }
    // Nine names for each of the two languages: entries 0 to 17 hold the Japanese pairs and 18 to
    // 35 the English ones.
    EXPECT_EQ(pairs, 18);
}

TEST(VoiceTypes, LookupsWithoutConfiguration) {
    StoreFolder folder;
    ConfigData &c = folder.Build();
    for (std::size_t i = 0; i < VOICE_TYPE_COUNT; ++i) {
        // A predefined type has a record even when nothing is configured, so a caller must look at
        // valid and not just at the pointer.
        const VoiceTypeInfo *record = c.GetVoiceTypeInfo(VOICE_TYPE_NAMES[i]);
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(record->voiceType, VOICE_TYPE_NAMES[i]);
        EXPECT_EQ(Values(*record), kEmpty) << i;
    }
    // The lookup is exact: other letter case, a trailing space, an unknown name and the empty text
    // all give null.
    for (const wchar_t *name :
         {L"Man_ja", L"MAN_JA", L"aquestalklmd1", L"man_ja ", L"NewVoice", L""}) {
        EXPECT_EQ(c.GetVoiceTypeInfo(name), nullptr) << Utf8(name);
    }
    EXPECT_EQ(c.GetVoiceTypeInfo(nullptr), nullptr);
    // Lookups point into the store.
    EXPECT_EQ(c.GetVoiceTypeInfo(L"boy"), c.GetVoiceTypeInfo(L"boy"));
}

TEST(VoiceTypes, ConfiguredTypesAndTheirTwins) {
    struct Case {
        const char *label;
        std::string groups;
        std::vector<std::pair<const wchar_t *, std::string>> expected; // others stay empty
    };
    // Two value sets that differ in all four items, so the text shows which group a record was
    // filled from.
    const std::string manJa = Usable("eng", "voice", "1.5", "0.25");
    const std::string manJ = Usable("other", "v2", "2", "3");
    // Groups take effect in file order, and a twin receives the whole record, not a merge: speed 9
    // set for man_j disappears once man_ja follows. The other way round, man_j keeps what it was
    // given and changes only its own items. A twin is filled only from a usable type, so boy_j
    // stays empty. A number is read as far as it parses: "0.5x" gives 0.5, and "abc" gives 0 with
    // its flag still set. An item of the wrong type leaves its flag clear.
    const Case cases[] = {
        {"man_ja gives man_j",
         VoiceGroup("man_ja", manJa),
         {{L"man_ja", "valid eng/voice 1.5 0.25 0 0 0 0 0 0 1111000000"},
          {L"man_j", "valid eng/voice 1.5 0.25 0 0 0 0 0 0 1111000000"}}},
        {"man_j alone",
         VoiceGroup("man_j", manJ),
         {{L"man_j", "valid other/v2 2 3 0 0 0 0 0 0 1111000000"}}},
        {"man_j first, man_ja later: man_j ends as man_ja",
         VoiceGroup("man_j", manJ + Item("speed", "float", "9")) + VoiceGroup("man_ja", manJa),
         {{L"man_ja", "valid eng/voice 1.5 0.25 0 0 0 0 0 0 1111000000"},
          {L"man_j", "valid eng/voice 1.5 0.25 0 0 0 0 0 0 1111000000"}}},
        {"man_ja first, man_j later overwrites what it gives",
         VoiceGroup("man_ja", manJa + Item("speed", "float", "7")) +
             VoiceGroup("man_j", Item("voiceName", "char", "own") + Item("pitch", "float", "3")),
         {{L"man_ja", "valid eng/voice 1.5 0.25 7 0 0 0 0 0 1111100000"},
          {L"man_j", "valid eng/own 1.5 0.25 7 0 3 0 0 0 1111101000"}}},
        {"items after the type became usable reach the twin",
         VoiceGroup("woman_en", manJa + Item("stretch", "float", "0.5x") +
                                    Item("volume", "float", "abc") + "<Other/>" +
                                    Item("alpha", "float", "-1e-1")),
         {{L"woman_en", "valid eng/voice 1.5 0.25 0 -0.1 0 0 0 0.5 1111010011"},
          {L"woman_e", "valid eng/voice 1.5 0.25 0 -0.1 0 0 0 0.5 1111010011"}}},
        {"engine and voice alone are not enough",
         VoiceGroup("boy_ja", Item("engineName", "char", "e") + Item("voiceName", "char", "v")),
         {{L"boy_ja", "invalid e/v 0 0 0 0 0 0 0 0 1100000000"}}},
        {"no twins without a language suffix",
         VoiceGroup("man", manJa) + VoiceGroup("OpenJTalk1", manJ),
         {{L"man", "valid eng/voice 1.5 0.25 0 0 0 0 0 0 1111000000"},
          {L"OpenJTalk1", "valid other/v2 2 3 0 0 0 0 0 0 1111000000"}}},
        {"unknown types and wrong places are ignored",
         VoiceGroup("NewEngineVoice", manJa) + VoiceGroup("MAN_JA", manJa) +
             VoiceGroup("girl_ja",
                        Item("engineName", "string", "e") + Item("voiceName", "char", "v") +
                            Item("adjustLevel", "char", "1") + Item("adjustLpf", "float", "1")),
         {{L"girl_ja", "invalid /v 0 1 0 0 0 0 0 0 0101000000"}}},
    };
    for (const Case &k : cases) {
        // A fresh folder and store for each case, so nothing configured in one can show up in the
        // next.
        StoreFolder folder;
        // The group added outside is complete on purpose: if it were read, littlekid_ja and
        // littlekid_j would turn valid and fail the sweep below.
        folder.WriteConfig(Voices(k.groups) +
                           // Voice groups outside the "Voice" group count for nothing.
                           VoiceGroup("littlekid_ja", Usable("x", "y", "1", "1")));
        ConfigData &c = folder.Build();
        // All 92 records are compared, not just the listed ones, so a value landing in an
        // unrelated type is caught too.
        for (std::size_t i = 0; i < VOICE_TYPE_COUNT; ++i) {
            std::string expected = kEmpty;
            for (const auto &e : k.expected) {
                if (std::wstring(e.first) == VOICE_TYPE_NAMES[i]) {
                    expected = e.second;
                }
            }
            const VoiceTypeInfo *record = c.GetVoiceTypeInfo(VOICE_TYPE_NAMES[i]);
            ASSERT_NE(record, nullptr);
            // Copying into a twin must not carry the name along: man_j filled from man_ja still
            // calls itself man_j.
            EXPECT_EQ(record->voiceType, VOICE_TYPE_NAMES[i]) << k.label;
            EXPECT_EQ(Values(*record), expected) << k.label << ": " << Utf8(VOICE_TYPE_NAMES[i]);
        }
        // Configuring an unknown type does not create a record for it.
        EXPECT_EQ(c.GetVoiceTypeInfo(L"NewEngineVoice"), nullptr);
    }
}

TEST(VoiceTypes, AliasCopiesOnlyLanguageTypes) {
    StoreFolder folder;
    ConfigData &c = folder.Build();
    // Only some fields are set; the numbers left alone are expected as 0 with clear flags in the
    // twin.
    VoiceTypeInfo given;
    given.valid = true;
    given.voiceType = L"girl_en";
    given.engineName = L"e";
    given.voiceName = L"v";
    given.speed = 2.0f;
    given.hasSpeed = true;
    // The twin is found through voiceType: "girl_en" leads to the store's record for girl_e. Here
    // valid is copied as given, although neither adjust value is present.
    c.SetVoiceTypeAlias(given);
    const VoiceTypeInfo *twin = c.GetVoiceTypeInfo(L"girl_e");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->voiceType, L"girl_e");
    EXPECT_EQ(Values(*twin), "valid e/v 0 0 2 0 0 0 0 0 0000100000");
    // The given record itself is not one of the store's.
    EXPECT_EQ(Values(*c.GetVoiceTypeInfo(L"girl_en")), kEmpty);

    // "girl" has no language suffix and "_en" nothing before it, so neither has a twin and both
    // calls must change nothing.
    given.voiceType = L"girl";
    c.SetVoiceTypeAlias(given);
    given.voiceType = L"_en";
    c.SetVoiceTypeAlias(given);
    for (std::size_t i = 0; i < VOICE_TYPE_COUNT; ++i) {
        // girl_e is left out because it still holds the copy from the first call.
        if (std::wstring(VOICE_TYPE_NAMES[i]) != L"girl_e") {
            EXPECT_EQ(Values(*c.GetVoiceTypeInfo(VOICE_TYPE_NAMES[i])), kEmpty);
        }
    }
}
