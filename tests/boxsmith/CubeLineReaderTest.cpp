#include "CubeLineReader.h"

#include <cmath>
#include <gtest/gtest.h>

using boxsmith::CubeLineReader;
using boxsmith::CubeRecord;

namespace {

void ExpectNumbers(const CubeRecord &r, const std::vector<float> &want) {
    const float got[] = {r.width, r.height,  r.depth,   r.x,       r.y,
                         r.z,     r.rotateX, r.rotateY, r.rotateZ, r.scale};
    ASSERT_EQ(want.size(), 10u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(got[i], want[i]) << "field " << i;
}

} // namespace

TEST(CubeLineReader, FirstShortLineStartsFromZeroAndBlackColour) {
    CubeLineReader reader;
    const CubeRecord &r = reader.read("2 3 4");
    EXPECT_EQ(reader.fieldsRead(), 3);
    ExpectNumbers(r, {2, 3, 4, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(r.colour, "000000");
}

TEST(CubeLineReader, ReadsAllElevenFields) {
    CubeLineReader reader;
    const CubeRecord &r = reader.read("2 3 4 10 20 30 1 2 3 1.5 ff8000");
    EXPECT_EQ(reader.fieldsRead(), 11);
    ExpectNumbers(r, {2, 3, 4, 10, 20, 30, 1, 2, 3, 1.5f});
    EXPECT_EQ(r.colour, "ff8000");
}

TEST(CubeLineReader, ShortLineKeepsTheEarlierValuesOfMissingFields) {
    CubeLineReader reader;
    reader.read("2 3 4 10 20 30 1 2 3 1.5 ff8000");
    const CubeRecord &r = reader.read("7 8");
    EXPECT_EQ(reader.fieldsRead(), 2);
    ExpectNumbers(r, {7, 8, 4, 10, 20, 30, 1, 2, 3, 1.5f});
    EXPECT_EQ(r.colour, "ff8000");
}

TEST(CubeLineReader, MatchingStopsAtTheFirstFieldThatDoesNotRead) {
    CubeLineReader reader;
    reader.read("2 3 4 10 20 30 1 2 3 1.5 ff8000");
    // Like sscanf: the 9 after the word is never reached.
    const CubeRecord &r = reader.read("5 6 x 9 9 9 9 9 9 9 00ff00");
    EXPECT_EQ(reader.fieldsRead(), 2);
    ExpectNumbers(r, {5, 6, 4, 10, 20, 30, 1, 2, 3, 1.5f});
    EXPECT_EQ(r.colour, "ff8000");
    // Ten numbers and nothing after them keep the colour.
    reader.read("1 1 1 1 1 1 1 1 1 1 \t ");
    EXPECT_EQ(reader.fieldsRead(), 10);
    EXPECT_EQ(reader.read("").colour, "ff8000");
    EXPECT_EQ(reader.fieldsRead(), 0);
}

TEST(CubeLineReader, AcceptsSignsLeadingPointsExponentsAndAnyWhiteSpace) {
    CubeLineReader reader;
    const CubeRecord &r = reader.read("+1\t.5  -2. 1e1 2E-1 +3.5e+1\v-0.25 7 8 9 abc\r");
    EXPECT_EQ(reader.fieldsRead(), 11);
    ExpectNumbers(r, {1, 0.5f, -2, 10, 0.2f, 35, -0.25f, 7, 8, 9});
    EXPECT_EQ(r.colour, "abc"); // CR is white space, so CRLF lists read as LF lists
}

TEST(CubeLineReader, NumbersRoundOnceToSinglePrecision) {
    // Just above the midpoint between 1 and the next float: read directly it rounds up;
    // through a double it would first land on the midpoint and then round down to 1.
    CubeLineReader reader;
    const CubeRecord &r = reader.read("1.0000000596046447755");
    EXPECT_EQ(r.width, std::nextafter(1.0f, 2.0f));
}

TEST(CubeLineReader, ColourWordHasNoLengthLimit) {
    CubeLineReader reader;
    const std::string word = "ff8000" + std::string(500, 'a');
    EXPECT_EQ(reader.read("1 1 1 0 0 0 0 0 0 1 " + word + " trailing").colour, word);
}
