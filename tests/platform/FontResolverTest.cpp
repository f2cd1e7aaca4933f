// Font-list entries resolved through fontconfig, under the test's own font configuration.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RunProcess.h"
#include "TestFontConfig.h"
#include "platform/FontResolver.h"

using qorv::platform::FontResolver;
using qorv::platform::ResolvedFont;

namespace {

::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new qorvtest::TestFontEnvironment);

qorvtest::TestFontConfig *Fonts() {
    return qorvtest::TestFontEnvironment::Current();
}

std::string FcMatchFile(const std::string &family) {
    qorvtest::ProcessOptions options;
    options.setEnv["FONTCONFIG_FILE"] = Fonts()->ConfigFile();
    const qorvtest::ProcessResult result =
        qorvtest::RunProcess("fc-match", {"-f", "%{file}", family}, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

} // namespace

TEST(FontResolver, EntriesResolveByFileThenDefaultThenFamily) {
    struct Case {
        const char *file;
        const char *family;
        const char *copy; // expected copy in the font folder; null: not resolved
        bool substitute;
    };
    const Case cases[] = {
        {"ipag.ttf", "", "ipag.ttf", false},
        {"IPAG.TTF", "", "ipag.ttf", false},
        {"dejavusans.ttf", "", "DejaVuSans.ttf", false},
        // The file named wins over the family.
        {"ipag.ttf", "DejaVu Sans", "ipag.ttf", false},
        // The Japanese default file stands for the IPA Gothic family.
        {"msgothic.ttc", "", "ipag.ttf", true},
        {"MSGothic.TTC", "MS Gothic", "ipag.ttf", true},
        // A family named exactly, in any of its names.
        {"msmincho.ttc", "IPAMincho", "ipam.ttf", true},
        {"msmincho.ttc", "IPA\xE6\x98\x8E\xE6\x9C\x9D", "ipam.ttf", true},
        {"arial.ttf", "DejaVu Sans", "DejaVuSans.ttf", true},
        {"", "IPAGothic", "ipag.ttf", true},
        // Nothing close enough stands in.
        {"arial.ttf", "dejavu sans", nullptr, false},
        {"arial.ttf", "DejaVu", nullptr, false},
        {"ipag", "", nullptr, false},
        {"msgothic.ttf", "", nullptr, false},
        {"nothing.ttf", "No Such Family", nullptr, false},
        {"", "", nullptr, false},
    };
    for (const Case &c : cases) {
        ResolvedFont font;
        const bool resolved = FontResolver::Resolve(c.file, c.family, font);
        const std::string label = std::string(c.file) + " / " + c.family;
        if (c.copy == nullptr) {
            EXPECT_FALSE(resolved) << label << " gave " << font.path;
            EXPECT_EQ(font.path, "") << label;
            continue;
        }
        ASSERT_TRUE(resolved) << label;
        EXPECT_EQ(font.path, Fonts()->Font(c.copy)) << label;
        EXPECT_EQ(font.substitute, c.substitute) << label;
        EXPECT_EQ(font.faceIndex, 0) << label;
    }
}

TEST(FontResolver, JapaneseDefaultIsWhatFcMatchChoosesForTheFamily) {
    ResolvedFont font;
    ASSERT_TRUE(FontResolver::Resolve("msgothic.ttc", "", font));
    EXPECT_EQ(font.path, FcMatchFile(FontResolver::kJapaneseDefaultFamily));
}

TEST(FontResolver, NoBestMatchFallback) {
    // fontconfig itself always offers some font for an unknown family...
    const std::string fallback = FcMatchFile("No Such Family");
    EXPECT_FALSE(fallback.empty());
    // ...which the resolver never takes.
    ResolvedFont font;
    EXPECT_FALSE(FontResolver::Resolve("unknown.ttf", "No Such Family", font));
}
