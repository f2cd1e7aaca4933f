// docs/commands.md read as the program's own table: every parameter whose "wrong value" cell
// says "default" is played through the player's dispatcher with a value outside its range (when
// the guide gives one), a number too large for a float and a word, and each must give one
// WARNING at its line naming the value, with the guide's range where it is out of range, and
// take the guide's default. The ranges the guide writes are the ranges the program holds numbers
// to, row for row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "FakeClock.h"
#include "MovieFixtures.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "TempDir.h"
#include "foundation/TextEncoding.h"
#include "player/CommandRanges.h"
#include "player/CommandUnits.h"
#include "script/Doit.h"
#include "script/Parser.h"
#include "script/ParserTables.h"

namespace {

//! One row of a parameter table of the guide.
struct GuideRow {
    std::string object, command; //!< "direct" for the commands without an object word
    std::string key, defaultText, range, wrong;
    std::string unit; //!< the "unit or words" cell
};

std::string Trimmed(const std::string &text) {
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

std::string Unquoted(const std::string &text) {
    std::string out;
    for (char c : text)
        if (c != '`')
            out += c;
    return out;
}

//! The parameter rows of every command section ("### object:command").
std::vector<GuideRow> ReadGuide() {
    const std::string guide =
        qorvtest::TempDir::read(std::string(QORV_SOURCE_DIR) + "/docs/commands.md");
    std::istringstream lines(guide);
    std::vector<GuideRow> rows;
    std::string line, object, command;
    while (std::getline(lines, line)) {
        if (line.rfind("### ", 0) == 0) {
            const std::string heading = Trimmed(line.substr(4));
            const std::size_t colon = heading.find(':');
            object = colon == std::string::npos ? "direct" : heading.substr(0, colon);
            command = colon == std::string::npos ? heading : heading.substr(colon + 1);
            continue;
        }
        if (line.rfind("| `", 0) != 0 || command.empty())
            continue;
        std::vector<std::string> cells;
        std::size_t at = 1;
        for (std::size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
            cells.push_back(Trimmed(line.substr(at, bar - at)));
        if (cells.size() != 5)
            continue;
        rows.push_back({object, command, Unquoted(cells[0]), Unquoted(cells[1]), cells[3], cells[4],
                        cells[2]});
    }
    return rows;
}

//! The range as the program's table compares it: without a note in brackets.
std::string RangeText(const std::string &cell) {
    const std::size_t bracket = cell.find(" (");
    return bracket == std::string::npos ? cell : cell.substr(0, bracket);
}

// The values every required parameter takes on the test's stage, by key.
const std::map<std::string, std::string> kRequired = {
    {"target", "A"},     {"target1", "A"},        {"target2", "box"},    {"motion", "wave"},
    {"pose", "nothing"}, {"sequencepose", "seq"}, {"action", "nothing"}, {"text", "hi"},
    {"parent", "none"},  {"joint", "Head"},       {"font", "nofont"},    {"moviename", "clip"},
    {"drawing", "words"}};

std::string NameOf(const std::string &object) {
    static const std::map<std::string, std::string> names = {
        {"character", "A"}, {"camera", "cam"}, {"prop", "box"},     {"light", "sun"},
        {"sound", "chime"}, {"movie", "clip"}, {"drawing", "words"}};
    const auto found = names.find(object);
    return found == names.end() ? "x" : found->second;
}

//! The parameters a line needs beside the key for its command to read the key: a throw's values
//! are read by a throw, a move's speeds by a move of what they pace.
std::string ContextOf(const GuideRow &row) {
    if (row.object == "character" && row.command == "move") {
        for (const char *key : {"vx", "vy", "vz", "v0", "ylevel", "bounce", "gravity"})
            if (row.key == key)
                return "type=throw";
        return row.key == "x" ? "" : "x=0.5";
    }
    if (row.object == "prop" && row.command == "move") {
        if (row.key == "tspeed")
            return "x=1";
        if (row.key == "rspeed")
            return "ry=10";
        if (row.key == "sspeed")
            return "scale=2";
    }
    return "";
}

//! The line that writes `value` for the row's key, with every required parameter the section
//! lists.
std::string Statement(const std::vector<GuideRow> &rows, const GuideRow &row,
                      const std::string &value) {
    std::string line = row.object == "direct" ? row.command : row.object + ":" + row.command;
    line += "(";
    bool first = true;
    for (const GuideRow &other : rows) {
        if (other.object != row.object || other.command != row.command ||
            other.defaultText != "**required**" || other.key == row.key)
            continue;
        const auto fixed = kRequired.find(other.key);
        line += (first ? "" : ", ") + other.key + "=" +
                (other.key == "name"        ? NameOf(row.object)
                 : fixed != kRequired.end() ? fixed->second
                                            : "x");
        first = false;
    }
    line += (first ? "" : ", ") + row.key + "=" + value;
    // What makes the command read the key at all.
    const std::string context = ContextOf(row);
    if (!context.empty())
        line += ", " + context;
    if (qorv::ParserTables::Shared().Parameter(row.object.c_str(), row.command.c_str(), "wait"))
        line += ", wait=no";
    return line + ")";
}

//! A number outside the range text, on its high side where it has one; empty for "any".
std::string Outside(const std::string &range) {
    const bool percent = range.find('%') != std::string::npos;
    const std::string unit = percent ? "%" : "";
    const std::size_t to = range.rfind(" to ");
    if (to != std::string::npos)
        return std::to_string(std::atoi(range.c_str() + to + 4) + 1) + unit;
    const std::size_t or_ = range.find(", or ");
    if (range.rfind("above ", 0) == 0)
        return range.substr(6);
    if (range.find(" and up") != std::string::npos) {
        // Below the low end, and not the one value allowed besides ("-1, or 0 and up").
        const double low = std::atof(range.c_str() + (or_ == std::string::npos ? 0 : or_ + 5));
        return std::to_string(low - 0.5).substr(0, 4);
    }
    return "";
}

//! The number a text counts as, as the log writes it (%g): "*" and words count as 0.
std::string CountsAs(const std::string &text) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", std::atof(text.c_str()));
    return buffer;
}

//! The units a "unit or words" cell names: "%", "`Npix`", "`Ns`", "`Nf`", "`NdB`".
std::uint32_t UnitsOf(const std::string &cell) {
    const struct {
        const char *mark;
        std::uint32_t unit;
    } marks[] = {{"%", qorv::E_COMMAND_UNIT_PERCENT},
                 {"`Npix`", qorv::E_COMMAND_UNIT_PIXEL},
                 {"`Ns`", qorv::E_COMMAND_UNIT_SECOND},
                 {"`Nf`", qorv::E_COMMAND_UNIT_FRAME},
                 {"`NdB`", qorv::E_COMMAND_UNIT_DECIBEL}};
    std::uint32_t units = 0;
    for (const auto &mark : marks)
        units |= cell.find(mark.mark) != std::string::npos ? mark.unit : 0u;
    return units;
}

//! A number the row's range holds, as the guide writes it: the default's, else the range's low
//! end, else 1.
std::string NumberInRange(const GuideRow &row) {
    char *end = nullptr;
    std::strtod(row.defaultText.c_str(), &end);
    if (end != row.defaultText.c_str())
        return row.defaultText.substr(0, end - row.defaultText.c_str());
    const std::string range = RangeText(row.range);
    if (range.find(" to ") != std::string::npos || range.find(" and up") != std::string::npos)
        return range.substr(0, range.find(' '));
    return "1";
}

//! Expects a row of the guide for the parameter.
void ExpectListed(const std::vector<GuideRow> &rows, const std::string &object,
                  const std::string &command, const std::string &key) {
    bool listed = false;
    for (const GuideRow &row : rows)
        listed = listed || (row.object == object && row.command == command && row.key == key);
    EXPECT_TRUE(listed) << object << ":" << command << " " << key;
}

class CommandsGuide : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char *display = std::getenv("DISPLAY"))
            display_ = display;
        unsetenv("DISPLAY");
        ASSERT_TRUE(folder_.Enter("english"));
        const std::string movie = folder_.dir().file("clip.avi");
        ASSERT_TRUE(movietest::MakeColourThirds(movie, "160x120", false));
        const std::string samples = qorvtest::BinDir() + "/Datafiles/samples/";
        const std::string stage =
            "//! QORV Version 3.0\n"
            "character:openmodel(model=sep30, filename=" +
            samples + "characters/sep30/char.bm)\ncharacter:casting(name=A, model=sep30)\n" +
            "character:openmocap(motion=wave, filename=" + samples + "motions/wave.bvh)\n" +
            "camera:position(name=cam, x=0, y=1.4, z=4)\ncamera:switch(name=cam)\n" +
            "prop:openmodel(name=box, filename=" + samples + "props/crate.obj)\n" +
            "drawing:settext(name=words, parent=none, text=hi)\n" +
            "light:flat(name=sun)\nsound:open(name=chime, filename=" + samples +
            "sounds/chime.wav)\nmovie:open(name=clip, filename=" + movie + ")\n";
        player_.reset(qorv::createQorvplayer(160, 120, false));
        std::wstring text;
        qorv::ConvertMultiByteToWide(stage, text, qorv::CODE_KIND_UTF8);
        ASSERT_TRUE(player_->playScript(&text[0], nullptr, false));
        for (int frame = 0; frame < 200 && !player_->didPlayEnd(); ++frame) {
            qorvtest::FakeClock::Advance(50);
            player_->Draw();
        }
        ASSERT_TRUE(player_->didPlayEnd());
        access_.reset(new qorv::QorvPlayerTestAccess(*player_));
    }
    void TearDown() override {
        access_.reset();
        player_.reset();
        if (!display_.empty())
            setenv("DISPLAY", display_.c_str(), 1);
    }

    //! The log lines the statement adds that name the script's line.
    std::vector<std::string> Told(const std::string &statement) {
        const std::size_t before = folder_.LogLines().size();
        const std::wstring text =
            L"//! QORV Version 3.0\n" + std::wstring(statement.begin(), statement.end()) + L"\n";
        qorv::Parser parser;
        qorv::Doit *head = parser.ParseC(text.c_str(), true);
        if (head == nullptr || head->next == nullptr) {
            ADD_FAILURE() << "no line: " << statement;
            return {};
        }
        access_->Trigger(head->next);
        std::vector<std::string> told;
        const std::vector<std::string> lines = folder_.LogLines();
        for (std::size_t i = before; i < lines.size(); ++i)
            if (lines[i].find("Script line 2: ") != std::string::npos)
                told.push_back(lines[i]);
        return told;
    }

    //! Checks that the statement tells `value` of the row once, ending in one of `endings`.
    void Expect(const std::vector<GuideRow> &rows, const GuideRow &row, const std::string &value,
                const std::vector<std::string> &endings) {
        const std::string statement = Statement(rows, row, value);
        SCOPED_TRACE(statement);
        const std::vector<std::string> told = Told(statement);
        const std::string named = row.command + ": " + row.key + "=" + value + " ";
        int found = 0;
        for (const std::string &line : told) {
            if (line.find(named) == std::string::npos)
                continue;
            ++found;
            EXPECT_NE(line.find("] [WARNING] ["), std::string::npos) << line;
            bool ends = false;
            for (const std::string &ending : endings)
                ends =
                    ends || (line.size() >= ending.size() &&
                             line.compare(line.size() - ending.size(), ending.size(), ending) == 0);
            EXPECT_TRUE(ends) << line << "\nexpected to end with: " << endings[0];
        }
        EXPECT_EQ(found, 1) << "lines told:\n"
                            << [&] {
                                   std::string all;
                                   for (const std::string &l : told)
                                       all += l + "\n";
                                   return all;
                               }();
    }

    qorvtest::FakeClock clock_{1000};
    playertest::FixtureFolder folder_;
    std::unique_ptr<qorv::QorvPlayer> player_;
    std::unique_ptr<qorv::QorvPlayerTestAccess> access_;
    std::string display_;
};

TEST_F(CommandsGuide, EveryRangeOfTheGuideIsTheRangeTheProgramHolds) {
    const std::vector<GuideRow> rows = ReadGuide();
    ASSERT_GT(rows.size(), 300u);
    std::size_t count = 0;
    const qorv::CommandRange *table = qorv::CommandRanges::Rows(count);
    for (const GuideRow &row : rows) {
        SCOPED_TRACE(row.object + ":" + row.command + " " + row.key);
        const std::string range = RangeText(row.range);
        const qorv::CommandRange *held =
            qorv::CommandRanges::Find(row.object.c_str(), row.command.c_str(), row.key.c_str());
        if (range.empty() || range == "any" || row.wrong != "default") {
            EXPECT_EQ(held, nullptr) << "the guide gives no range, the program " << held->text;
            continue;
        }
        ASSERT_NE(held, nullptr) << "the guide's range " << range << " is not held";
        EXPECT_EQ(range, held->text);
    }
    // And every range the program holds is in the guide.
    for (std::size_t i = 0; i < count; ++i)
        ExpectListed(rows, table[i].object, table[i].command, table[i].key);
}

TEST_F(CommandsGuide, EveryUnitOfTheGuideIsAUnitTheProgramTakes) {
    const std::vector<GuideRow> rows = ReadGuide();
    for (const GuideRow &row : rows) {
        SCOPED_TRACE(row.object + ":" + row.command + " " + row.key + " | " + row.unit);
        EXPECT_EQ(UnitsOf(row.unit), qorv::CommandUnits::Taken(
                                         row.object.c_str(), row.command.c_str(), row.key.c_str()));
    }
    std::size_t count = 0;
    const qorv::CommandUnit *table = qorv::CommandUnits::Rows(count);
    for (std::size_t i = 0; i < count; ++i)
        ExpectListed(rows, table[i].object, table[i].command, table[i].key);
}

// A number with a unit its row does not name is told, and counts as the number it is.
TEST_F(CommandsGuide, EveryUnitTheGuideDoesNotNameIsTold) {
    const std::vector<GuideRow> rows = ReadGuide();
    int played = 0;
    for (const GuideRow &row : rows) {
        if (row.wrong != "default")
            continue;
        ++played;
        const std::uint32_t taken = UnitsOf(row.unit);
        const std::string unit = (taken & qorv::E_COMMAND_UNIT_PIXEL) == 0 ? "pix" : "s";
        const std::string value = NumberInRange(row) + unit;
        const std::string takes =
            taken == 0 ? "a plain number" : "a plain number or " + qorv::CommandUnits::Names(taken);
        Expect(rows, row, value,
               {"=" + value + " has a unit this parameter does not take (it takes " + takes +
                "); it counts as " + CountsAs(value) + "."});
    }
    EXPECT_GT(played, 250);
}

TEST_F(CommandsGuide, EveryWrongValueThatGetsTheDefaultIsToldAndTakesIt) {
    const std::vector<GuideRow> rows = ReadGuide();
    const std::string nines(39, '9');
    int played = 0;
    for (const GuideRow &row : rows) {
        if (row.wrong != "default")
            continue;
        ++played;
        const std::string range = RangeText(row.range);
        const std::string standing = "; the default " + row.defaultText + " is used instead.";
        // A speed or a time that its command cannot use is told as such.
        const std::string unusable = " is not a usable speed or time" + standing;
        const std::string outside = Outside(range);
        if (!outside.empty())
            Expect(rows, row, outside,
                   {"=" + outside + " is out of range (" + range + ")" + standing,
                    "=" + outside + unusable});
        Expect(rows, row, nines,
               {"=" + nines + " is too large a number" + standing, "=" + nines + unusable});
        Expect(rows, row, "nonsense",
               {"=nonsense is not a number" + standing, "=nonsense" + unusable});
    }
    EXPECT_GT(played, 250);
}

} // namespace
