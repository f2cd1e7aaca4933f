#pragma once
// Log set-up for tests that read what the player wrote.
#include <string>
#include <vector>

#include "ExecutionFolder.h"
#include "TempDir.h"

namespace playertest {

//! Lines of a log file; empty when it cannot be read.
std::vector<std::string> ReadLines(const std::string &path);

//! Positions in `lines` of the first line containing each text, searched in order, each after
//! the one before; -1 for a text not found in order.
std::vector<int> FindInOrder(const std::vector<std::string> &lines,
                             const std::vector<std::string> &texts);

//! Lines that contain `text`.
int CountContaining(const std::vector<std::string> &lines, const std::string &text);

//! While it lives, DISPLAY is unset, so that a player made meanwhile takes the NULL driver; the
//! value it had comes back at destruction.
class NoDisplay {
public:
    NoDisplay();
    ~NoDisplay();
    NoDisplay(const NoDisplay &) = delete;
    NoDisplay &operator=(const NoDisplay &) = delete;

private:
    std::string display_;
    bool had_ = false;
};

//! A fresh folder with a copy of a player fixture's configuration (bin/player-fixtures/<name>),
//! made the engine's execution folder and the current folder (for the log file) by Enter; the
//! folder that was current and the variable come back at destruction.
class FixtureFolder {
public:
    FixtureFolder();
    ~FixtureFolder();
    FixtureFolder(const FixtureFolder &) = delete;
    FixtureFolder &operator=(const FixtureFolder &) = delete;

    //! Copies the fixture's VynConfig.xml in and enters the folder; false when that fails.
    bool Enter(const std::string &fixture);
    //! Replaces the configuration by another fixture's.
    void Use(const std::string &fixture);
    //! The lines of VynPlayer.log in the folder.
    std::vector<std::string> LogLines() const;
    const qorvtest::TempDir &dir() const { return dir_; }

private:
    qorvtest::TempDir dir_;
    qorvtest::ExecutionFolder execution_{dir_.path()};
    std::string startFolder_;
};

} // namespace playertest
