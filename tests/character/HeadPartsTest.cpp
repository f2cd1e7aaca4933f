// The head-part casts, one table per step: head and mouth, eye and eyelid, the general parts.
// Each row builds a small model in memory (cube meshes, each at a place of its own so that a
// copy shows where it came from), runs the step's casts in the casting order on a character
// with an empty "skullbase" and "head", and compares every node made (roles, parent,
// visibility, turn, mesh) and the face fields. NULL driver.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FaceTestSupport.h"

using qorvtest::CubeShape;
using qorvtest::FaceCharacter;
using qorvtest::FaceFixture;
using Lines = std::vector<std::string>;

// The table rows leave their trailing fields out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The thirteen expression names in the order the expected node lists walk them. Node lists are
// compared as vectors, so moving or adding a key here changes both the order and the counts: 5 + 2
// * 13 = 31 nodes for a mouth, 2 + 13 = 15 for a side of a general part.
const char *const kKeys[13] = {"neutral",  "happy",   "fear",   "sad",     "angry",
                               "surprise", "disgust", "hatena", "komatta", "maitta",
                               "laugh",    "cool",    "kiai"};

// Expression rows by short key: mouth_close, mouth_open, eye_close, eye_open, eyebrow, ear.
using Rows = std::map<std::string, std::vector<int>>;

// A numbered series of meshes that supplies the morph shapes, written "mouth[2]" in the expected
// lines. The usable indices run from 0 to count - 1.
struct GroupSpec {
    std::string name;
    int count;
    // Indices whose mesh did not load. They still count towards `count`, so with 4 meshes and {3}
    // missing, index 3 is in range but has nothing to show.
    std::vector<int> missing;
    // Shapes for single indices that must differ from the rest of the group, used to make two
    // meshes that cannot be morphed into each other.
    std::map<int, CubeShape> shapes;
};

// One case of a table. The rows are filled by position, so a new field belongs at the end with a
// default that suits the rows that leave it out; one put in the middle would shift the values of
// the rows below.
struct Row {
    std::string name;
    int version; // 3, or 2 for the older files
    // Goes into the description's faceAnimation. The same word can mean different things by
    // version: "onin" casts static parts for the older files and no mouth or eye at all for 3.0.
    std::string mode;
    // The type line of each part. The older files spell the key "type_mouth", 3.0 spells it
    // "animation_type_mouth", so a row must use the spelling of its version.
    std::map<std::string, std::string> types;
    // Single meshes outside a group, which the static casts look up by name. A morphing part takes
    // its shapes from `groups` instead, and a single mesh does not stand in for a group that is
    // absent.
    std::vector<std::string> meshes;
    std::vector<GroupSpec> groups;
    // The mesh index of each expression. Check reads all six columns, so each vector given here
    // needs six entries.
    Rows rows;
    Lines expected;
    std::string fields; // empty: not checked
    // Messages the casts alone may log. The count is checked for each row, so a row that leaves it
    // out demands silence.
    int logLines = 0;
};

// Joins expected lists in the order given, which has to be the casting order, for instance the
// head's line and then the 31 of the mouth.
Lines Cat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Writes a node the way the fixture's Nodes() does; the two texts must agree to the character. A
// static mouth turned half reads "mouth head v1 r180 mouth[0]". The mesh is "copy " and a name for
// a node with a copy of its own, the bare name for a mesh used as it is, and "none" for a node
// without one.
std::string Line(const std::string &role, const std::string &parent, int visible, int turn,
                 const std::string &mesh) {
    return role + " " + parent + " v" + std::to_string(visible) + " r" + std::to_string(turn) +
           " " + mesh;
}

// The index of a row's column, 0 for a row not given.
int Index(const Rows &rows, const std::string &key, int column) {
    // The column is not checked against the vector's length. That is why the short rows handed
    // straight to the expectation builders work: {0, 1} is enough for a mouth, which reads columns
    // 0 and 1, while an eye needs four entries.
    const auto found = rows.find(key);
    return found == rows.end() ? 0 : found->second[column];
}

// The 31 nodes of a morphing head or mouth part P under `parent`. `closed` and `open` name the
// groups; `roles` false gives "?" for the working nodes and targets a later cast took over.
Lines MorphMouth(const std::string &part, const std::string &parent, const std::string &closed,
                 const std::string &open, const Rows &rows, int turn, bool roles = true) {
    // The working nodes and the "ex:" targets of a mouth carry no part name, so a head and a mouth
    // that both morph compete for them and the later cast holds them. The visible node and the
    // "hp:" nodes are named after the part and keep their roles either way.
    const auto role = [&](const std::string &name) { return roles ? name : std::string("?"); };
    // The neutral shapes, closed and open. With neutral {0, 1} and the group "mouth" for both,
    // these are "mouth[0]" and "mouth[1]".
    const std::string c0 = closed + "[" + std::to_string(Index(rows, "neutral", 0)) + "]";
    const std::string o0 = open + "[" + std::to_string(Index(rows, "neutral", 1)) + "]";
    // Five copies come before the targets: the visible node, which starts with the closed neutral
    // shape, the two working nodes and the two "hp:" nodes. They are copies because they must not
    // share a mesh with the targets or with each other.
    Lines lines = {Line(part, parent, 1, turn, "copy " + c0),
                   Line(role("mouthClose"), parent, 0, turn, "copy " + c0),
                   Line(role("mouthOpen"), parent, 0, turn, "copy " + o0),
                   Line("hp:" + part + "C", parent, 0, turn, "copy " + c0),
                   Line("hp:" + part + "O", parent, 0, turn, "copy " + o0)};
    // All closed targets come before the open ones. The older files keep the two in separate
    // groups, so the same index can name two meshes, mouthC[1] and mouthO[1]; in 3.0 both columns
    // index one group.
    for (int column = 0; column < 2; ++column) {
        const std::string group = column == 0 ? closed : open;
        for (const char *key : kKeys) {
            // With happy {2, 3} the happy lines end in "mouth[2]" and "mouth[3]". An expression
            // without a row shows index 0 in both columns, even when the open neutral is index 1.
            lines.push_back(Line(
                role(std::string("ex:") + key + (column == 0 ? ":mouth_close" : ":mouth_open")),
                parent, 0, turn, group + "[" + std::to_string(Index(rows, key, column)) + "]"));
        }
    }
    return lines;
}

// The 31 nodes of a single animated eye part, or the 62 of a pair (groups `left`, `right`,
// visible under `leftRole`, `rightRole`).
Lines MorphEye(const std::string &part, const Rows &rows, bool roles = true,
               const std::string &left = "", const std::string &right = "",
               const std::string &leftRole = "", const std::string &rightRole = "") {
    // Only the working nodes can be lost to a later cast here. The eye's "ex:" targets have the
    // part in their name, as in "ex:happy:eye_close", so an eyelid cast afterwards leaves them
    // alone.
    const auto role = [&](const std::string &name) { return roles ? name : std::string("?"); };
    // An empty `left` means a single part; the other three names are then not used.
    const bool pair = !left.empty();
    const std::vector<std::string> groups =
        pair ? std::vector<std::string>{left, right} : std::vector<std::string>{part};
    // The roles of a pair end in L and R whatever the groups are called: l_eye and eyeL both give
    // "hp:eyeLC" and "ex:happy:eyeL_close".
    const std::vector<std::string> letters =
        pair ? std::vector<std::string>{"L", "R"} : std::vector<std::string>{""};
    // The mesh of side `s` for an expression. Both sides read the same row, so a pair differs in
    // the group and not in the index.
    const auto at = [&](std::size_t s, const std::string &key, int column) {
        return groups[s] + "[" + std::to_string(Index(rows, key, column)) + "]";
    };
    Lines lines;
    // An eye starts open, so its visible node copies column 3, where a mouth starts from its
    // closed shape.
    for (std::size_t s = 0; s < groups.size(); ++s) {
        const std::string visible = pair ? (s == 0 ? leftRole : rightRole) : part;
        lines.push_back(Line(visible, "head", 1, 0, "copy " + at(s, "neutral", 3)));
    }
    // A single part uses working slot 0, a pair slots 1 and 2. So a single eye has "eyeClose0" and
    // a pair "eyeClose1" and "eyeClose2".
    const int slot = pair ? 1 : 0;
    // From here on each kind of node is made for both sides before the next kind follows: closed
    // working nodes, open working nodes, then the "hp:" copies. Listing the whole left side first
    // would not match the casting order.
    for (std::size_t s = 0; s < groups.size(); ++s)
        lines.push_back(Line(role("eyeClose" + std::to_string(slot + s)), "head", 0, 0,
                             "copy " + at(s, "neutral", 2)));
    for (std::size_t s = 0; s < groups.size(); ++s)
        lines.push_back(Line(role("eyeOpen" + std::to_string(slot + s)), "head", 0, 0,
                             "copy " + at(s, "neutral", 3)));
    for (std::size_t s = 0; s < groups.size(); ++s)
        lines.push_back(
            Line("hp:" + part + letters[s] + "C", "head", 0, 0, "copy " + at(s, "neutral", 2)));
    for (std::size_t s = 0; s < groups.size(); ++s)
        lines.push_back(
            Line("hp:" + part + letters[s] + "O", "head", 0, 0, "copy " + at(s, "neutral", 3)));
    // Closed targets first, then open, and left before right within each expression. That adds 2 *
    // 13 nodes a side to the 5 above: 31 for a single part, 62 for a pair.
    for (int column = 2; column <= 3; ++column) {
        for (const char *key : kKeys) {
            for (std::size_t s = 0; s < groups.size(); ++s) {
                lines.push_back(Line(std::string("ex:") + key + ":" + part + letters[s] +
                                         (column == 2 ? "_close" : "_open"),
                                     "head", 0, 0, at(s, key, column)));
            }
        }
    }
    return lines;
}

// The 15 nodes a side of a morphing general part: `sides` are (node name, group) pairs.
Lines MorphGeneral(const std::vector<std::pair<std::string, std::string>> &sides, const Rows &rows,
                   int column) {
    // A general part has one shape per expression instead of a closed and an open one, so there
    // are no working nodes: a visible copy, an "hp:" copy and 13 targets for each side. `column`
    // is 4 for the eyebrow and 5 for the ear.
    Lines lines;
    const auto at = [&](const std::string &group, const std::string &key) {
        return group + "[" + std::to_string(Index(rows, key, column)) + "]";
    };
    for (const auto &side : sides)
        lines.push_back(Line(side.first, "head", 1, 0, "copy " + at(side.second, "neutral")));
    for (const auto &side : sides)
        lines.push_back(
            Line("hp:" + side.first, "head", 0, 0, "copy " + at(side.second, "neutral")));
    // The sides alternate inside each expression, "ex:happy:earL" and then "ex:happy:earR", in the
    // order `sides` lists them.
    for (const char *key : kKeys) {
        for (const auto &side : sides)
            lines.push_back(Line(std::string("ex:") + key + ":" + side.first, "head", 0, 0,
                                 at(side.second, key)));
    }
    return lines;
}

// Runs one row: builds the model, runs `cast` and checks the nodes and fields.
template <class Cast> void Check(const Row &row, Cast cast) {
    // Names the row in any failure below, since all rows of a table run inside one test.
    SCOPED_TRACE(row.name);
    // Each row gets a log and a character of its own, so no node, field or message carries over
    // from the row before.
    qorvtest::ModelLog log;
    FaceFixture f;
    qorv::ModelDescription &d = f.model().description;
    d.version = row.version;
    d.faceAnimation = row.mode;
    // The insert keeps an entry the description already has under the same key.
    d.animationTypes.insert(row.types.begin(), row.types.end());
    // Only the expressions a row lists are written. The others stay out of the description, and
    // the casts are expected to take index 0 for them, as Index does.
    for (const auto &entry : row.rows) {
        // These names fix what each position of an expression row means, and the builders above
        // use the positions as bare numbers. The order must stay the same in both places.
        static const char *const columns[6] = {"mouth_close", "mouth_open", "eye_close",
                                               "eye_open",    "eyebrow",    "ear"};
        for (int c = 0; c < 6; ++c)
            d.expressions["expression_" + entry.first][columns[c]] = entry.second[c];
    }
    for (const std::string &mesh : row.meshes)
        f.Mesh(mesh);
    for (const GroupSpec &group : row.groups)
        f.Group(group.name, group.count, group.missing, group.shapes);
    // Drops whatever building the model logged, so that `logLines` counts the messages of the
    // casts only.
    log.Clear();
    // The version picks the family of cast functions as well as the description's contents; any
    // version but 3 runs the older ones.
    cast(f.character(), row.version == 3);
    // Compares order as well as content, so a cast that makes the right nodes in another order
    // fails too.
    EXPECT_EQ(f.Nodes(), row.expected);
    if (!row.fields.empty()) {
        EXPECT_EQ(f.Fields(), row.fields);
    }
    EXPECT_TRUE(f.CopiesArePrivate());
    // A part that falls back to static because its neutral shape is unusable logs one message. A
    // bad target of another expression is replaced without one.
    EXPECT_EQ(log.Messages().size(), static_cast<std::size_t>(row.logLines));
    // A node made "for want of a parent" would hang at the scene root.
    EXPECT_EQ(f.scene()->getRootSceneNode()->getChildren().getSize(), 1u);
}

const Rows kSampleRows = {{"neutral", {0, 1, 0, 1, 0, 0}}, {"happy", {2, 3, 2, 3, 2, 1}}};
// The fixture's text for face fields that no morphing cast has filled: three names for the mouth,
// three for the eye, then the pairing flag. A morphing mouth turns the first part into "mouth
// mouth,mouthC,mouthO".
const std::string kNoFields = "mouth ,, eye ,, paired 0";

// Describes a mesh by the three things that must agree before two shapes can be morphed: the
// number of cubes, of buffers, and the index width. Shape(1, 2) differs from a plain cube in its
// buffers alone.
CubeShape Shape(int cubes, int buffers = 1, bool index32 = false) {
    CubeShape shape;
    shape.cubes = cubes;
    shape.buffers = buffers;
    shape.index32 = index32;
    return shape;
}

// ---- Head and mouth ----

void CastHeadAndMouth(FaceCharacter &c, bool v30) {
    // The head goes first because the mouth hangs under it, and because the second cast takes the
    // working nodes when both morph. Swapping the calls would change both the node order and who
    // holds those roles.
    if (v30) {
        c.castingHeadOfSeparatesModel30();
        c.castingMouthOfSeparatesModel30();
    } else {
        c.castingHeadOfSeparatesModel();
        c.castingMouthOfSeparatesModel();
    }
}

// Covers, in turn, which version, mode and type casts anything, the full node list of a morph, and
// what happens to unusable shapes. An unusable neutral makes the whole mouth static, with the
// group's mesh 0 whatever index was asked for. An unusable target of another expression shows the
// neutral shape of its own column while the rest still morphs.
TEST(HeadParts, TheHeadAndMouthCastsByVersionModeAndType) {
    const Lines staticBoth = {Line("head", "skullbase", 1, 0, "head"),
                              Line("mouth", "head", 1, 0, "mouth")};
    // The head is static and only the mouth morphs, so the 31 mouth nodes follow a single head
    // line.
    const std::map<std::string, std::string> morph30 = {{"animation_type_head", "none"},
                                                        {"animation_type_mouth", "morph"}};
    const Lines staticHead = {Line("head", "skullbase", 1, 0, "head")};
    // One group for both columns, with the usable indices 0 to 3. Index 5 is therefore out of
    // range, and -1 is as well.
    const std::vector<GroupSpec> mouth4 = {{"mouth", 4, {}, {}}};
    // Uses each of the four meshes once: closed 0 and 2, open 1 and 3. The other eleven
    // expressions have no row and show mesh 0.
    const Rows happyOnly = {{"neutral", {0, 1, 0, 0, 0, 0}}, {"happy", {2, 3, 0, 0, 0, 0}}};
    // In the row with bad targets mesh 3 is missing. Happy {-1, 3} has no usable shape in either
    // column and becomes {0, 1}, the neutral pair; sad {9, 2} loses only its closed shape and
    // becomes {0, 2}. The index widths are compared between shapes, not with a fixed width: 16
    // beside 32 bits makes the mouth static, a group with 32 bits throughout morphs.
    const std::vector<Row> rows = {
        {"3.0, no mode: static", 3, "", {}, {"head", "mouth"}, {}, {}, staticBoth, kNoFields},
        {"3.0, none: static", 3, "none", {}, {"head", "mouth"}, {}, {}, staticBoth, kNoFields},
        {"1.x, none: nothing", 2, "none", {}, {"head", "mouth"}, {}, {}, {}, kNoFields},
        {"1.x, onin: static", 2, "onin", {}, {"head", "mouth"}, {}, {}, staticBoth, kNoFields},
        {"3.0, onin: nothing", 3, "onin", {}, {"head", "mouth"}, {}, {}, {}, kNoFields},
        {"3.0, expression_onin: nothing",
         3,
         "expression_onin",
         morph30,
         {"head"},
         mouth4,
         happyOnly,
         {},
         kNoFields},
        {"3.0, off: nothing", 3, "off", {}, {"head", "mouth"}, {}, {}, {}},
        {"1.x, off: nothing", 2, "off", {}, {"head", "mouth"}, {}, {}, {}},
        {"3.0, static mouth without a mesh",
         3,
         "",
         {},
         {"head"},
         {},
         {},
         {Line("head", "skullbase", 1, 0, "head"), Line("mouth", "head", 1, 0, "none")}},
        {"3.0, expression without type lines: nothing",
         3,
         "expression",
         {},
         {"head", "mouth"},
         mouth4,
         {},
         {}},
        {"3.0, mouth switch: no mouth",
         3,
         "expression",
         {{"animation_type_head", "none"}, {"animation_type_mouth", "switch"}},
         {"head"},
         mouth4,
         {},
         staticHead},
        {"3.0, mouth morph: 31 nodes turned half",
         3,
         "expression",
         morph30,
         {"head"},
         mouth4,
         happyOnly,
         Cat({staticHead, MorphMouth("mouth", "head", "mouth", "mouth", happyOnly, 180)}),
         "mouth mouth,mouthC,mouthO eye ,, paired 0"},
        {"1.x, morph_mouth from mouthC and mouthO: 31 nodes, not turned",
         2,
         "expression_onin",
         {{"type_head", "none"}, {"type_mouth", "morph_mouth"}},
         {"head"},
         {{"mouthC", 2, {}, {}}, {"mouthO", 2, {}, {}}},
         {{"neutral", {0, 0, 0, 0, 0, 0}}, {"happy", {1, 1, 0, 0, 0, 0}}},
         Cat({staticHead, MorphMouth("mouth", "head", "mouthC", "mouthO",
                                     {{"neutral", {0, 0}}, {"happy", {1, 1}}}, 0)}),
         "mouth mouth,mouthC,mouthO eye ,, paired 0"},
        {"1.x, morph: no mouth",
         2,
         "expression",
         {{"type_head", "none"}, {"type_mouth", "morph"}},
         {"head"},
         {{"mouthC", 2, {}, {}}, {"mouthO", 2, {}, {}}},
         {},
         staticHead,
         kNoFields},
        {"3.0, head and mouth morph: the mouth takes the working nodes and targets",
         3,
         "expression",
         {{"animation_type_head", "morph"}, {"animation_type_mouth", "morph"}},
         {},
         {{"head", 2, {}, {}}, {"mouth", 2, {}, {}}},
         {{"neutral", {0, 1, 0, 0, 0, 0}}},
         Cat({MorphMouth("head", "skullbase", "head", "head", {{"neutral", {0, 1}}}, 180, false),
              MorphMouth("mouth", "head", "mouth", "mouth", {{"neutral", {0, 1}}}, 180)}),
         "mouth mouth,mouthC,mouthO eye ,, paired 0"},
        // Morph targets that cannot be used.
        {"neutral index -1: static, the group's first mesh, turned",
         3,
         "expression",
         morph30,
         {"head"},
         mouth4,
         {{"neutral", {-1, 1, 0, 0, 0, 0}}},
         {Line("head", "skullbase", 1, 0, "head"), Line("mouth", "head", 1, 180, "mouth[0]")},
         kNoFields,
         1},
        {"neutral index 5 of 4: static",
         3,
         "expression",
         morph30,
         {"head"},
         mouth4,
         {{"neutral", {0, 5, 0, 0, 0, 0}}},
         {Line("head", "skullbase", 1, 0, "head"), Line("mouth", "head", 1, 180, "mouth[0]")},
         kNoFields,
         1},
        {"neutral file not loaded, nor mesh 0: a node without a mesh",
         3,
         "expression",
         morph30,
         {"head"},
         {{"mouth", 4, {0}, {}}},
         happyOnly,
         {Line("head", "skullbase", 1, 0, "head"), Line("mouth", "head", 1, 180, "none")},
         kNoFields,
         1},
        {"no group at all: a node without a mesh",
         3,
         "expression",
         morph30,
         {"head"},
         {},
         {},
         {Line("head", "skullbase", 1, 0, "head"), Line("mouth", "head", 1, 180, "none")},
         kNoFields,
         1},
        {"bad targets of another row show the neutral shapes",
         3,
         "expression",
         morph30,
         {"head"},
         {{"mouth", 4, {3}, {}}},
         {{"neutral", {0, 1, 0, 0, 0, 0}},
          {"happy", {-1, 3, 0, 0, 0, 0}},
          {"sad", {9, 2, 0, 0, 0, 0}}},
         Cat({staticHead,
              MorphMouth("mouth", "head", "mouth", "mouth",
                         {{"neutral", {0, 1}}, {"happy", {0, 1}}, {"sad", {0, 2}}}, 180)}),
         "mouth mouth,mouthC,mouthO eye ,, paired 0"},
        // Shapes the face could not walk together.
        {"open neutral with an extra cube: static",
         3,
         "expression",
         morph30,
         {"head"},
         {{"mouth", 4, {}, {{1, Shape(2)}}}},
         happyOnly,
         {Line("head", "skullbase", 1, 0, "head"), Line("mouth", "head", 1, 180, "mouth[0]")},
         kNoFields,
         1},
        {"closed neutral with a second buffer: static",
         3,
         "expression",
         morph30,
         {"head"},
         {{"mouth", 4, {}, {{0, Shape(1, 2)}}}},
         happyOnly,
         {Line("head", "skullbase", 1, 0, "head"), Line("mouth", "head", 1, 180, "mouth[0]")},
         kNoFields,
         1},
        {"neutrals of 16 and 32-bit indices: static",
         3,
         "expression",
         morph30,
         {"head"},
         {{"mouth", 4, {}, {{1, Shape(1, 1, true)}}}},
         happyOnly,
         {Line("head", "skullbase", 1, 0, "head"), Line("mouth", "head", 1, 180, "mouth[0]")},
         kNoFields,
         1},
        {"a happy target with an extra cube shows the neutral shape",
         3,
         "expression",
         morph30,
         {"head"},
         {{"mouth", 4, {}, {{3, Shape(2)}}}},
         happyOnly,
         Cat({staticHead, MorphMouth("mouth", "head", "mouth", "mouth",
                                     {{"neutral", {0, 1}}, {"happy", {2, 1}}}, 180)})},
        {"a group of 32-bit shapes morphs",
         3,
         "expression",
         morph30,
         {"head"},
         {{"mouth",
           4,
           {},
           {{0, Shape(1, 1, true)},
            {1, Shape(1, 1, true)},
            {2, Shape(1, 1, true)},
            {3, Shape(1, 1, true)}}}},
         happyOnly,
         Cat({staticHead, MorphMouth("mouth", "head", "mouth", "mouth", happyOnly, 180)})},
    };
    // The cast is passed in as a function, so the same check serves the three tables.
    for (const Row &row : rows)
        Check(row, CastHeadAndMouth);
}

// ---- Eye and eyelid ----

void CastEyes(FaceCharacter &c, bool v30) {
    // Both casts write the pairing flag and, when morphing, the same working slots, so the eyelid
    // must come second as the expectations assume. An eye pair followed by a single eyelid ends
    // with "paired 0", a single eye followed by an eyelid pair with "paired 1".
    if (v30) {
        c.castingEyeOfSeparatesModel30();
        c.castingEyelidOfSeparatesModel30();
    } else {
        c.castingEyeOfSeparatesModel();
        c.castingEyelidOfSeparatesModel();
    }
}

// The cases follow the mouth's, with differences worth knowing before changing either: "switch"
// builds the same nodes as "morph", nothing is turned, and a morph without its group makes no node
// and logs nothing, where the mouth leaves an empty node and one message.
TEST(EyeParts, TheEyeAndEyelidCastsByVersionModeTypeAndPairing) {
    // Closed shapes are 0 and 2, open ones 1 and 3. The zeros in front are the mouth columns,
    // which these casts do not show.
    const Rows eyeRows = {{"neutral", {0, 0, 0, 1, 0, 0}}, {"happy", {0, 0, 2, 3, 0, 0}}};
    // Has no line for the eyelid, so in the "expression" rows that use it the eyelid cast adds
    // nothing and the list holds eye nodes only.
    const std::map<std::string, std::string> eyeMorph = {{"animation_type_eye", "morph"}};
    // A pair stands or falls together: when the right open neutral did not load, both sides become
    // static with their mesh 0, yet the pairing flag stays 1. In the row with bad happy targets,
    // closed 2 is missing and open is -1, so happy shows 0 and 1, the neutral indices.
    const std::vector<Row> rows = {
        {"3.0, no mode: static eye and eyelid",
         3,
         "",
         {},
         {"eye", "eyelid"},
         {},
         {},
         {Line("eye", "head", 1, 0, "eye"), Line("eyelid", "head", 1, 0, "eyelid")},
         "mouth ,, eye ,, paired 0"},
        {"3.0, the eye pair, then the single eyelid clears the pairing",
         3,
         "",
         {},
         {"l_eye", "r_eye", "eyelid"},
         {},
         {},
         {Line("l_eye", "head", 1, 0, "l_eye"), Line("r_eye", "head", 1, 0, "r_eye"),
          Line("eyelid", "head", 1, 0, "eyelid")},
         "mouth ,, eye ,, paired 0"},
        {"3.0, the eye pair and no eyelid mesh: an empty eyelid",
         3,
         "",
         {},
         {"l_eye", "r_eye"},
         {},
         {},
         {Line("l_eye", "head", 1, 0, "l_eye"), Line("r_eye", "head", 1, 0, "r_eye"),
          Line("eyelid", "head", 1, 0, "none")},
         "mouth ,, eye ,, paired 0"},
        {"3.0, a lone left eye gets no node",
         3,
         "",
         {},
         {"l_eye"},
         {},
         {},
         {Line("eye", "head", 1, 0, "none"), Line("eyelid", "head", 1, 0, "none")}},
        {"3.0, an eyelid pair sets the pairing last",
         3,
         "",
         {},
         {"eye", "l_eyelid", "r_eyelid"},
         {},
         {},
         {Line("eye", "head", 1, 0, "eye"), Line("l_eyelid", "head", 1, 0, "l_eyelid"),
          Line("r_eyelid", "head", 1, 0, "r_eyelid")},
         "mouth ,, eye ,, paired 1"},
        {"1.x, onin: the pair under both names",
         2,
         "onin",
         {},
         {"eyeL", "eyeR", "eyelid"},
         {},
         {},
         {Line("eyeL=l_eye", "head", 1, 0, "eyeL"), Line("eyeR=r_eye", "head", 1, 0, "eyeR"),
          Line("eyelid", "head", 1, 0, "eyelid")}},
        {"3.0, onin: nothing", 3, "onin", {}, {"eye", "eyelid"}, {}, {}, {}},
        {"3.0, expression_onin: nothing",
         3,
         "expression_onin",
         eyeMorph,
         {},
         {{"eye", 4, {}, {}}},
         eyeRows,
         {}},
        {"3.0, off: nothing", 3, "off", {}, {"eye"}, {}, {}, {}},
        {"1.x, none: nothing", 2, "none", {}, {"eye"}, {}, {}, {}},
        {"3.0, expression without a type line: nothing", 3, "expression", {}, {"eye"}, {}, {}, {}},
        {"3.0, morph_mouth: nothing",
         3,
         "expression",
         {{"animation_type_eye", "morph_mouth"}},
         {"eye"},
         {{"eye", 4, {}, {}}},
         {},
         {}},
        {"3.0, animation_type_eyes none: static",
         3,
         "expression",
         {{"animation_type_eyes", "none"}},
         {"eye"},
         {},
         {},
         {Line("eye", "head", 1, 0, "eye")}},
        {"1.x, type_eyes none does not count",
         2,
         "expression",
         {{"type_eyes", "none"}},
         {"eye"},
         {},
         {},
         {}},
        {"3.0, morph: 31 nodes",
         3,
         "expression",
         eyeMorph,
         {},
         {{"eye", 4, {}, {}}},
         eyeRows,
         MorphEye("eye", eyeRows),
         "mouth ,, eye eye,eyeC,eyeO paired 0"},
        {"3.0, switch: the same 31 nodes",
         3,
         "expression",
         {{"animation_type_eye", "switch"}},
         {},
         {{"eye", 4, {}, {}}},
         eyeRows,
         MorphEye("eye", eyeRows),
         "mouth ,, eye eye,eyeC,eyeO paired 0"},
        {"3.0, eye and eyelid morph: the eyelid takes the working slots",
         3,
         "expression",
         {{"animation_type_eye", "morph"}, {"animation_type_eyelid", "morph"}},
         {},
         {{"eye", 4, {}, {}}, {"eyelid", 4, {}, {}}},
         eyeRows,
         Cat({MorphEye("eye", eyeRows, false), MorphEye("eyelid", eyeRows)}),
         "mouth ,, eye eyelid,eyelidC,eyelidO paired 0"},
        {"3.0, a morphing pair: 62 nodes",
         3,
         "expression",
         eyeMorph,
         {},
         {{"l_eye", 4, {}, {}}, {"r_eye", 4, {}, {}}},
         eyeRows,
         MorphEye("eye", eyeRows, true, "l_eye", "r_eye", "l_eye", "r_eye"),
         "mouth ,, eye eye,eyeC,eyeO paired 1"},
        {"1.x, a morphing pair under both names",
         2,
         "expression",
         {{"type_eye", "morph"}},
         {},
         {{"eyeL", 4, {}, {}}, {"eyeR", 4, {}, {}}},
         eyeRows,
         MorphEye("eye", eyeRows, true, "eyeL", "eyeR", "eyeL=l_eye", "eyeR=r_eye"),
         "mouth ,, eye eye,eyeC,eyeO paired 1"},
        {"3.0, morph with a mesh but no group: nothing",
         3,
         "expression",
         eyeMorph,
         {"eye"},
         {},
         eyeRows,
         {}},
        {"3.0, morph with a lone left group: nothing",
         3,
         "expression",
         eyeMorph,
         {},
         {{"l_eye", 4, {}, {}}},
         eyeRows,
         {}},
        // Morph targets that cannot be used.
        {"closed neutral -1: static",
         3,
         "expression",
         eyeMorph,
         {},
         {{"eye", 4, {}, {}}},
         {{"neutral", {0, 0, -1, 1, 0, 0}}},
         {Line("eye", "head", 1, 0, "eye[0]")},
         "mouth ,, eye ,, paired 0",
         1},
        {"open neutral 5 of 4: static",
         3,
         "expression",
         eyeMorph,
         {},
         {{"eye", 4, {}, {}}},
         {{"neutral", {0, 0, 0, 5, 0, 0}}},
         {Line("eye", "head", 1, 0, "eye[0]")},
         "",
         1},
        {"a pair whose right open neutral did not load: a static pair",
         3,
         "expression",
         eyeMorph,
         {},
         {{"l_eye", 4, {}, {}}, {"r_eye", 4, {1}, {}}},
         eyeRows,
         {Line("l_eye", "head", 1, 0, "l_eye[0]"), Line("r_eye", "head", 1, 0, "r_eye[0]")},
         "mouth ,, eye ,, paired 1",
         1},
        {"bad happy targets show the neutral shapes",
         3,
         "expression",
         eyeMorph,
         {},
         {{"eye", 4, {2}, {}}},
         {{"neutral", {0, 0, 0, 1, 0, 0}}, {"happy", {0, 0, 2, -1, 0, 0}}},
         MorphEye("eye", {{"neutral", {0, 0, 0, 1}}, {"happy", {0, 0, 0, 1}}})},
        {"an open neutral with a second buffer: static",
         3,
         "expression",
         eyeMorph,
         {},
         {{"eye", 4, {}, {{1, Shape(1, 2)}}}},
         eyeRows,
         {Line("eye", "head", 1, 0, "eye[0]")},
         "",
         1},
    };
    for (const Row &row : rows)
        Check(row, CastEyes);
}

// ---- Eyebrows and ears ----

Lines RightHappyNeutral(Lines lines) {
    // MorphGeneral reads one row for both sides and cannot say that only the right one fell back.
    // This rewrites that one line, "earR[1]" to "earR[0]", and leaves the left ear at "earL[1]".
    // It looks for the complete text, so it has to follow any change to the format of Line.
    for (std::string &line : lines) {
        if (line == "ex:happy:earR head v0 r0 earR[1]")
            line = "ex:happy:earR head v0 r0 earR[0]";
    }
    return lines;
}

// The older casts run for the eyebrow and then the ear, the 3.0 cast for the eyebrow alone. A row
// about ears therefore has to be a version 2 row.
void CastGeneral(FaceCharacter &c, bool v30) {
    if (v30) {
        c.castingGeneralHeadPartsOfSeparatesModel30("eyebrow");
    } else {
        c.castingGeneralHeadPartsOfSeparatesModel("eyebrow");
        c.castingGeneralHeadPartsOfSeparatesModel("ear");
    }
}

// General parts have a single neutral shape, so the targets are measured against that one. Other
// than for the mouth and eye, "onin" casts static parts in 3.0 too, and "switch" makes nothing.
TEST(GeneralParts, TheEyebrowAndEarCastsByVersionModeTypeAndPairing) {
    // Happy is 2 in the eyebrow column and 1 in the ear column, so a cast that read the wrong
    // column would show the wrong mesh.
    const Rows browRows = {{"neutral", {0, 0, 0, 0, 0, 0}}, {"happy", {0, 0, 0, 0, 2, 1}}};
    const std::map<std::string, std::string> browMorph = {{"animation_type_eyebrow", "morph"}};
    // A target that falls back and an expression without a row look alike here, because the
    // neutral index is 0: the extra-cube row can expect a table that holds neutral alone. An ear
    // pair with one neutral missing becomes static on both sides, the left with earL[0] and the
    // right with no mesh.
    const std::vector<Row> rows = {
        {"no mode: static",
         3,
         "",
         {},
         {"eyebrow"},
         {},
         {},
         {Line("eyebrow", "head", 1, 0, "eyebrow")}},
        {"3.0, onin: the pair",
         3,
         "onin",
         {},
         {"l_eyebrow", "r_eyebrow"},
         {},
         {},
         {Line("l_eyebrow", "head", 1, 0, "l_eyebrow"),
          Line("r_eyebrow", "head", 1, 0, "r_eyebrow")}},
        {"3.0, a lone left eyebrow: an empty eyebrow",
         3,
         "",
         {},
         {"l_eyebrow"},
         {},
         {},
         {Line("eyebrow", "head", 1, 0, "none")}},
        {"the single part wins over the pair",
         3,
         "",
         {},
         {"eyebrow", "l_eyebrow", "r_eyebrow"},
         {},
         {},
         {Line("eyebrow", "head", 1, 0, "eyebrow")}},
        {"1.x, no mode: eyebrow and ear pairs",
         2,
         "",
         {},
         {"eyebrowL", "eyebrowR", "earL", "earR"},
         {},
         {},
         {Line("eyebrowL", "head", 1, 0, "eyebrowL"), Line("eyebrowR", "head", 1, 0, "eyebrowR"),
          Line("earL", "head", 1, 0, "earL"), Line("earR", "head", 1, 0, "earR")}},
        {"3.0, off: nothing", 3, "off", {}, {"eyebrow"}, {}, {}, {}},
        {"3.0, none: nothing", 3, "none", {}, {"eyebrow"}, {}, {}, {}},
        {"1.x, off: nothing", 2, "off", {}, {"eyebrow", "ear"}, {}, {}, {}},
        {"expression without a type line: nothing",
         3,
         "expression",
         {},
         {"eyebrow"},
         {{"eyebrow", 3, {}, {}}},
         browRows,
         {}},
        {"switch: nothing",
         3,
         "expression",
         {{"animation_type_eyebrow", "switch"}},
         {"eyebrow"},
         {{"eyebrow", 3, {}, {}}},
         browRows,
         {}},
        {"morph_mouth: nothing",
         3,
         "expression",
         {{"animation_type_eyebrow", "morph_mouth"}},
         {"eyebrow"},
         {{"eyebrow", 3, {}, {}}},
         browRows,
         {}},
        {"expression_onin, none: static",
         3,
         "expression_onin",
         {{"animation_type_eyebrow", "none"}},
         {"eyebrow"},
         {},
         {},
         {Line("eyebrow", "head", 1, 0, "eyebrow")}},
        {"morph: 15 nodes",
         3,
         "expression",
         browMorph,
         {},
         {{"eyebrow", 3, {}, {}}},
         browRows,
         MorphGeneral({{"eyebrow", "eyebrow"}}, browRows, 4)},
        {"1.x, ear pair morph: 30 nodes from the ear column",
         2,
         "expression",
         {{"type_ear", "morph"}},
         {},
         {{"earL", 2, {}, {}}, {"earR", 2, {}, {}}},
         browRows,
         MorphGeneral({{"earL", "earL"}, {"earR", "earR"}}, browRows, 5)},
        {"morph with a mesh but no group: nothing",
         3,
         "expression",
         browMorph,
         {"eyebrow"},
         {},
         browRows,
         {}},
        // Morph targets that cannot be used.
        {"neutral -1: static",
         3,
         "expression",
         browMorph,
         {},
         {{"eyebrow", 3, {}, {}}},
         {{"neutral", {0, 0, 0, 0, -1, 0}}},
         {Line("eyebrow", "head", 1, 0, "eyebrow[0]")},
         "",
         1},
        {"neutral 5 of 4: static",
         3,
         "expression",
         browMorph,
         {},
         {{"eyebrow", 4, {}, {}}},
         {{"neutral", {0, 0, 0, 0, 5, 0}}},
         {Line("eyebrow", "head", 1, 0, "eyebrow[0]")},
         "",
         1},
        {"neutral file not loaded: a node without a mesh",
         3,
         "expression",
         browMorph,
         {},
         {{"eyebrow", 3, {0}, {}}},
         browRows,
         {Line("eyebrow", "head", 1, 0, "none")},
         "",
         1},
        {"a happy target with an extra cube shows the neutral shape",
         3,
         "expression",
         browMorph,
         {},
         {{"eyebrow", 3, {}, {{2, Shape(2)}}}},
         browRows,
         MorphGeneral({{"eyebrow", "eyebrow"}}, {{"neutral", {0, 0, 0, 0, 0, 0}}}, 4)},
        {"1.x, one ear's neutral did not load: a static pair",
         2,
         "expression",
         {{"type_ear", "morph"}},
         {},
         {{"earL", 2, {}, {}}, {"earR", 2, {0}, {}}},
         browRows,
         {Line("earL", "head", 1, 0, "earL[0]"), Line("earR", "head", 1, 0, "none")},
         "",
         1},
        {"1.x, the right ear's happy target has a second buffer: that side shows its neutral",
         2,
         "expression",
         {{"type_ear", "morph"}},
         {},
         {{"earL", 2, {}, {}}, {"earR", 2, {}, {{1, Shape(1, 2)}}}},
         browRows,
         RightHappyNeutral(MorphGeneral({{"earL", "earL"}, {"earR", "earR"}}, browRows, 5))},
    };
    // The older rows run both casts even when they give a type for the ear only; the eyebrow then
    // has no type line and adds no nodes.
    for (const Row &row : rows)
        Check(row, CastGeneral);
}

} // namespace
