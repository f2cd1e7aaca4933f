/*
 * Sets up the surroundings of a player under test and searches the log it leaves. A test calls
 * Enter to copy a configuration in and move there, then passes what LogLines returns to
 * FindInOrder or CountContaining. NoDisplay and FixtureFolder change state of the whole process,
 * an environment variable and the current folder, and restore it in their destructors.
 */
#include "PlayerLogSupport.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "BinDir.h"

namespace playertest {

NoDisplay::NoDisplay() {
    if (const char *display = std::getenv("DISPLAY")) {
        // Copied before unsetenv, which may invalidate the pointer; had_ tells an empty DISPLAY
        // from an unset one.
        display_ = display;
        had_ = true;
    }
    unsetenv("DISPLAY");
}

NoDisplay::~NoDisplay() {
    if (had_)
        setenv("DISPLAY", display_.c_str(), 1);
}

std::vector<std::string> ReadLines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<int> FindInOrder(const std::vector<std::string> &lines,
                             const std::vector<std::string> &texts) {
    std::vector<int> positions;
    std::size_t from = 0;
    for (const std::string &text : texts) {
        int found = -1;
        for (std::size_t i = from; i < lines.size(); ++i) {
            if (lines[i].find(text) != std::string::npos) {
                found = static_cast<int>(i);
                // A text not found leaves `from` alone: lines a, b, c searched for a, x, c give 0,
                // -1, 2.
                from = i + 1;
                break;
            }
        }
        positions.push_back(found);
    }
    return positions;
}

int CountContaining(const std::vector<std::string> &lines, const std::string &text) {
    int count = 0;
    for (const std::string &line : lines) {
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

FixtureFolder::FixtureFolder() {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) != nullptr) {
        startFolder_ = buffer;
    }
}

FixtureFolder::~FixtureFolder() {
    // Runs before dir_ is destroyed, so the process moves out first; startFolder_ is empty when
    // getcwd failed.
    if (!startFolder_.empty() && chdir(startFolder_.c_str()) != 0) {
        // Nothing sensible is left to do: the next test reports its own folder.
    }
}

void FixtureFolder::Use(const std::string &fixture) {
    dir_.write("VynConfig.xml", qorvtest::TempDir::read(qorvtest::BinDir() + "/player-fixtures/" +
                                                        fixture + "/VynConfig.xml"));
}

bool FixtureFolder::Enter(const std::string &fixture) {
    Use(fixture);
    return chdir(dir_.path().c_str()) == 0;
}

std::vector<std::string> FixtureFolder::LogLines() const {
    return ReadLines(dir_.file("VynPlayer.log"));
}

} // namespace playertest
