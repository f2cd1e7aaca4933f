#pragma once
// A private program folder for tests that run the player program itself: a copy of bin/qorvpl
// (its build RPATH still finds the libraries in bin/), the data files the case wants, and a
// VynConfig.xml of its own with vertical sync off, the case's driver, an English log at the
// highest level written into the folder. The engine library stays in bin/, so its own folder
// would win: the program must run with QORV_EXECUTION_FOLDER set to Folder() (Environment()).
// Start() runs the copy that way with a private home.
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qorvtest {

struct ProgramCopyOptions {
    //! Entries of bin/ copied (files or folder trees), relative to bin/.
    std::vector<std::string> data{"Skin", "menu.ini", "help", "plugins/filter", "Fonts.xml"};
    //! Entries of bin/ linked rather than copied (large read-only trees, and the modules that
    //! the program loads from its own folder: HTTP for its downloads, XML for its plug-in
    //! descriptions and version files).
    std::vector<std::string> linked{"Datafiles", "libqorvhttp.so", "libqorvpl_xml.so"};
    //! The engine's driver: 2 Burning's software renderer, 4 OpenGL.
    int driverType = 2;
    //! The whole VynConfig.xml instead of the one made from bin/'s (empty: made).
    std::string config;
};

//! One start of the copied program.
struct ProgramStart {
    //! HOME; the XDG folders lie below it, the socket folder (XDG_RUNTIME_DIR, its ".runtime",
    //! mode 0700) too, so that a program of another test running beside this one cannot take
    //! its hand-over.
    std::string home;
    //! QORVPL_DIALOGS: the folder of the dialogs' answers and shown.log.
    std::string dialogs;
    //! TMPDIR, made when missing; empty: inherited.
    std::string tmp;
    //! A folder put first on PATH; empty: PATH inherited.
    std::string pathFirst;
    //! The arguments after the program's name.
    std::vector<std::string> args;
    //! The working folder; empty: inherited.
    std::string folder;
    //! The file standard output and error are appended to; empty: /dev/null.
    std::string output;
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
    //! Starts the program with Environment(), `start`'s folders and the dummy sound driver over
    //! this process's environment; its pid, -1 when it could not start.
    pid_t Start(const ProgramStart &start) const;

private:
    std::string m_folder;
};

} // namespace qorvtest
