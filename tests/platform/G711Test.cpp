// G.711's expansion of mu-law and A-law codes to 16-bit linear samples, against values worked
// out by hand from the standard's segment tables (14-bit mu-law and 13-bit A-law decoder
// outputs, scaled to 16 bits).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/audio/AudioTypes.h"
#include "platform/audio/G711.h"

using qorv::platform::G711;

TEST(G711, CodesExpandToTheStandardsValues) {
    using Coding = G711::Coding;
    const struct {
        Coding coding;
        std::uint8_t code;
        int sample;
    } cases[] = {
        // mu-law: codes go inverted; segment 0 gives 0, 2, ... 30 (x4), segment 1 begins at 33.
        {Coding::kMuLaw, 0xFF, 0},
        {Coding::kMuLaw, 0x7F, 0},
        {Coding::kMuLaw, 0xFE, 8},
        {Coding::kMuLaw, 0xF0, 120},
        {Coding::kMuLaw, 0xEF, 132},
        {Coding::kMuLaw, 0x6F, -132},
        {Coding::kMuLaw, 0x80, 32124},
        {Coding::kMuLaw, 0x00, -32124},
        // A-law: even bits go inverted; segment 0 gives 1, 3, ... 31 (x8), segment 1 begins at
        // 33, the sign bit set is positive.
        {Coding::kALaw, 0xD5, 8},
        {Coding::kALaw, 0x55, -8},
        {Coding::kALaw, 0xD4, 24},
        {Coding::kALaw, 0xC5, 264},
        {Coding::kALaw, 0x45, -264},
        {Coding::kALaw, 0xAA, 32256},
        {Coding::kALaw, 0x2A, -32256},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.coding)) + " " + std::to_string(c.code));
        EXPECT_EQ(c.coding == Coding::kMuLaw ? G711::MuLaw(c.code) : G711::ALaw(c.code), c.sample);
        // Expanded in place, as little-endian bytes.
        qorv::platform::PcmBytes bytes(1, c.code);
        G711::Expand(c.coding, bytes);
        ASSERT_EQ(bytes.size(), 2u);
        EXPECT_EQ(static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8)), c.sample);
    }
}

// Every code of either law: the samples rise with the code's magnitude and mirror about zero,
// and a buffer expanded in place gives what each code gives alone.
TEST(G711, EveryCodeIsOrderedSymmetricAndExpandsInPlace) {
    for (const G711::Coding coding : {G711::Coding::kMuLaw, G711::Coding::kALaw}) {
        SCOPED_TRACE(static_cast<int>(coding));
        const auto sample = [coding](unsigned code) {
            return static_cast<int>(coding == G711::Coding::kMuLaw
                                        ? G711::MuLaw(static_cast<std::uint8_t>(code))
                                        : G711::ALaw(static_cast<std::uint8_t>(code)));
        };
        // The magnitude's code of step k (0 the smallest) with the positive sign.
        const auto positive = [coding](unsigned k) {
            return coding == G711::Coding::kMuLaw ? 0xFFu - k : (0x80u | k) ^ 0x55u;
        };
        for (unsigned k = 0; k < 128; ++k) {
            const int up = sample(positive(k));
            EXPECT_GE(up, 0) << k;
            EXPECT_EQ(sample(positive(k) ^ 0x80u), -up) << k;
            if (k > 0) {
                EXPECT_GT(up, sample(positive(k - 1))) << k;
            }
        }
        qorv::platform::PcmBytes all(256);
        for (unsigned code = 0; code < 256; ++code) {
            all[code] = static_cast<std::uint8_t>(code);
        }
        G711::Expand(coding, all);
        ASSERT_EQ(all.size(), 512u);
        for (unsigned code = 0; code < 256; ++code) {
            EXPECT_EQ(static_cast<std::int16_t>(all[2 * code] | (all[2 * code + 1] << 8)),
                      sample(code))
                << code;
        }
    }
    // Linear samples are left as they are.
    qorv::platform::PcmBytes linear(3, 0x12);
    G711::Expand(G711::Coding::kLinear, linear);
    EXPECT_EQ(linear, qorv::platform::PcmBytes(3, 0x12));
}
