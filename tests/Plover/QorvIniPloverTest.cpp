// The converter's settings file.
#include <gtest/gtest.h>

#include <vector>

#include "PloverTestSupport.h"
#include "TempDir.h"
#include "entry/QorvIniPlover.h"

namespace {

using plovertest::Wide;
using qorv::QorvIniPlover;

// Collects the texts in enum order, so position i of an expected list belongs to the speed with
// value i.
std::vector<std::wstring> Texts(const QorvIniPlover &settings) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < QorvIniPlover::E_TALK_SPEED_COUNT; ++i) {
        texts.push_back(settings.Get(static_cast<QorvIniPlover::E_TALK_SPEED>(i)));
    }
    return texts;
}

// Writes the bytes as Plover.ini into the caller's folder and loads that folder. The caller
// supplies dir, so one settings object can be loaded from two folders in turn.
bool LoadFrom(QorvIniPlover &settings, const std::string &bytes, qorvtest::TempDir &dir) {
    dir.write("Plover.ini", bytes);
    return settings.Load(Wide(dir.path()));
}

// In enum order: normally, slow, very slow, fast, very fast.
const std::vector<std::wstring> kDefaults = {L"1.0", L"0.7", L"0.2", L"1.1", L"1.8"};
const char *const kAllSet = "[TALK]\nspeak_normally=a\nspeak_slow=b\nspeak_very_slow=c\n"
                            "speak_fast=d\nspeak_very_fast=e\n";

// A key that the file does not set gets its default and still counts as having a text, so Has is
// true even for the empty file. Values are not checked as numbers: "fast" and "2,5" come back as
// written. The longest text here that loads has 126 characters.
TEST(QorvIniPlover, FilesAndTheirTexts) {
    const std::string long127 = std::string(127, '9');
    const struct {
        const char *what;
        std::string bytes;
        std::vector<std::wstring> texts;
    } cases[] = {
        {"empty file", "", kDefaults},
        {"only speak_fast", "[TALK]\nspeak_fast=1.3\n", {L"1.0", L"0.7", L"0.2", L"1.3", L"1.8"}},
        {"every key", kAllSet, {L"a", L"b", L"c", L"d", L"e"}},
        {"values verbatim",
         "[TALK]\nspeak_slow=fast\nspeak_fast=2,5\n",
         {L"1.0", L"fast", L"0.2", L"2,5", L"1.8"}},
        {"key and section case",
         "[talk]\nSPEAK_VERY_SLOW=0.1\n",
         {L"1.0", L"0.7", L"0.1", L"1.1", L"1.8"}},
        {"other section", "[OTHER]\nspeak_slow=9\n", kDefaults},
        {"126 characters",
         "[TALK]\nspeak_slow=" + std::string(126, '9') + "\n",
         {L"1.0", std::wstring(126, L'9'), L"0.2", L"1.1", L"1.8"}},
    };
    for (const auto &c : cases) {
        qorvtest::TempDir dir;
        QorvIniPlover settings;
        EXPECT_TRUE(LoadFrom(settings, c.bytes, dir)) << c.what;
        EXPECT_EQ(Texts(settings), c.texts) << c.what;
        EXPECT_TRUE(settings.Has(QorvIniPlover::E_SPEAK_VERY_FAST)) << c.what;
    }
}

TEST(QorvIniPlover, MissingFileGivesTheDefaults) {
    qorvtest::TempDir dir;
    QorvIniPlover settings;
    EXPECT_TRUE(settings.Load(Wide(dir.path())));
    EXPECT_EQ(Texts(settings), kDefaults);
    EXPECT_EQ(settings.GetPath(), Wide(dir.path() + "/Plover.ini"));
}

// Load takes the keys in order and stops at the first that fails. Here speak_normally becomes n,
// speak_slow fails and keeps b, and the later keys keep c, d and e although the file offers x for
// each.
TEST(QorvIniPlover, FailingKeyKeepsItsTextAndTheLaterOnes) {
    const struct {
        const char *what;
        std::string value;
    } cases[] = {{"127 characters", std::string(127, '9')},
                 {"missing-text marker", "Plover.ini error"}};
    for (const auto &c : cases) {
        qorvtest::TempDir first;
        qorvtest::TempDir second;
        QorvIniPlover settings;
        ASSERT_TRUE(LoadFrom(settings, kAllSet, first));
        EXPECT_FALSE(LoadFrom(settings,
                              "[TALK]\nspeak_normally=n\nspeak_slow=" + c.value +
                                  "\nspeak_very_slow=x\nspeak_fast=x\nspeak_very_fast=x\n",
                              second))
            << c.what;
        EXPECT_EQ(Texts(settings), (std::vector<std::wstring>{L"n", L"b", L"c", L"d", L"e"}))
            << c.what;
    }
}

// Get falls back to the default when a field holds no text, so only Has tells an unloaded field
// from one loaded with its default.
TEST(QorvIniPlover, FieldWithoutTextReadsAsItsDefault) {
    QorvIniPlover fresh;
    EXPECT_FALSE(fresh.Has(QorvIniPlover::E_SPEAK_NORMALLY));
    EXPECT_EQ(Texts(fresh), kDefaults);

    // A first load that fails at its first key leaves every field without text.
    qorvtest::TempDir dir;
    QorvIniPlover settings;
    EXPECT_FALSE(LoadFrom(settings, "[TALK]\nspeak_normally=" + std::string(200, 'x') + "\n", dir));
    EXPECT_FALSE(settings.Has(QorvIniPlover::E_SPEAK_NORMALLY));
    EXPECT_EQ(Texts(settings), kDefaults);
}

// A load that succeeds keeps nothing of the one before: a, c, d and e give way to the defaults
// because the second file names only speak_slow.
TEST(QorvIniPlover, LoadingTwiceReplacesTheTexts) {
    qorvtest::TempDir first;
    qorvtest::TempDir second;
    QorvIniPlover settings;
    ASSERT_TRUE(LoadFrom(settings, kAllSet, first));
    ASSERT_TRUE(LoadFrom(settings, "[TALK]\nspeak_slow=z\n", second));
    EXPECT_EQ(Texts(settings), (std::vector<std::wstring>{L"1.0", L"z", L"0.2", L"1.1", L"1.8"}));
    EXPECT_TRUE(settings.Free());
    EXPECT_FALSE(settings.Has(QorvIniPlover::E_SPEAK_SLOW));
}

// Ties kDefaults to the shipped Plover.ini; a default changed in one has to be changed in the
// other.
TEST(QorvIniPlover, ShippedFileHoldsTheDefaults) {
    QorvIniPlover settings;
    EXPECT_TRUE(settings.Load(plovertest::ShippedFolder()));
    EXPECT_EQ(Texts(settings), kDefaults);
}

} // namespace
