#include "platform/PercentDecoding.h"

#include <gtest/gtest.h>

TEST(PercentDecoding, DecodesHexPairsAndKeepsEverythingElse) {
    const struct {
        const char *text;
        std::string decoded;
    } cases[] = {
        {"", ""},
        {"plain/path.qorv", "plain/path.qorv"},
        {"a%20b%25", "a b%"},
        {"%41%4a%4A", "AJJ"},
        {"%E3%81%82", "\xE3\x81\x82"},   // UTF-8 bytes stay bytes
        {"%00x", std::string("\0x", 2)}, // a zero byte is kept, not an end
        {"100%", "100%"},                // "%" at the end
        {"%4", "%4"},                    // one digit only
        {"%zz%4g", "%zz%4g"},            // not hexadecimal
        {"%%41", "%A"},                  // the first "%" has no digits after it
        {"%2541", "%41"},                // decoded once, not again
    };
    for (const auto &c : cases)
        EXPECT_EQ(qorv::platform::PercentDecoded(c.text), c.decoded) << c.text;
}
