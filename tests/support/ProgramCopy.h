#pragma once
// A private program folder for tests that run the player program itself: a copy of bin/qorvpl
// (its build RPATH still finds the libraries in bin/), the data files the case wants, and a
// VynConfig.xml of its own with vertical sync off, the case's driver, an English log at the
// highest level written into the folder. The engine library stays in bin/, so its own folder
// would win: the program must run with QORV_EXECUTION_FOLDER set to Folder() (Environment()).
#include <map>
#include <string>
#include <vector>

namespace qorvtest {

struct ProgramCopyOptions {
    //! Entries of bin/ copied (files or folder trees), relative to bin/.
    std::vector<std::string> data{"Skin", "menu.ini", "help", "plugins/filter", "Fonts.xml"};
    //! Entries of bin/ linked rather than copied (large read-only trees).
    std::vector<std::string> linked{"Datafiles"};
    //! The engine's driver: 2 Burning's software renderer, 4 OpenGL.
    int driverType = 2;
    //! The whole VynConfig.xml instead of the one made from bin/'s (empty: made).
    std::string config;
};

class ProgramCopy {
public:
    //! Makes the folder `folder` (which must exist) into a program folder; throws on failure.
    ProgramCopy(const std::string &folder, const ProgramCopyOptions &options = {});

    //! The folder, without a trailing "/".
    const std::string &Folder() const { return m_folder; }
    //! The copied program.
    std::string Program() const { return m_folder + "/qorvpl"; }
    //! The engine's log file in the folder.
    std::string LogPath() const { return m_folder + "/VynPlayer.log"; }
    //! The variables the program needs to find its configuration.
    std::map<std::string, std::string> Environment() const;

private:
    std::string m_folder;
};

} // namespace qorvtest
