#pragma once
// A control tree in a TempDir, as a user's installation and home would hold it:
//   bin/libvynplayerax.so      a link to the build's module (its RPATH finds the engine)
//   bin/VynConfig.xml          the engine's configuration (VSync off), through
//                              QORV_EXECUTION_FOLDER
//   bin/plugins/filter/Plover/ the shipped converter: links to the build's defaultFil.fil and
//                              libPlover.so (the control searches real folders only)
//   home/, config/VynPlayer/VynPlayer.ini, home/Documents/, data/ (the registry)
#include "BinDir.h"
#include "ModuleRegistration.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace vynaxtest {

class ControlTree {
public:
    //! `module`: the build's module file name in bin/; `plover`: the shipped converter beside
    //! the module.
    explicit ControlTree(const std::string &module = "libvynplayerax.so", bool plover = true) {
        dir_.write("bin/.keep", "");
        dir_.write("home/Documents/.keep", "");
        dir_.write("config/VynPlayer/.keep", "");
        link_ = dir_.file("bin/libvynplayerax.so");
        if (symlink((qorvtest::BinDir() + "/" + module).c_str(), link_.c_str()) != 0)
            ADD_FAILURE() << "cannot link " << link_;
        WriteConfig("opengl");
        if (plover)
            AddPlover("bin/plugins/filter/Plover");
    }
    //! Links the build's Plover into `folder` of the tree (made as a real folder).
    void AddPlover(const std::string &folder) const {
        dir_.write(folder + "/.keep", "");
        for (const char *name : {"defaultFil.fil", "libPlover.so"}) {
            const std::string target = qorvtest::BinDir() + "/plugins/filter/Plover/" + name;
            if (symlink(target.c_str(), dir_.file(folder + "/" + name).c_str()) != 0)
                ADD_FAILURE() << "cannot link " << target;
        }
    }
    //! Writes bin/VynConfig.xml with the given driver ("opengl" or "burning").
    void WriteConfig(const std::string &driver, int logLevel = 0) const {
        const std::string type = driver == "opengl" ? "5" : "2";
        dir_.write("log/.keep", "");
        dir_.write("bin/VynConfig.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>\n"
                   "  <Item name=\"DriverType\" type=\"int\">" +
                       type +
                       "</Item>\n"
                       "  <Item name=\"VSync\" type=\"bool\">false</Item>\n"
                       "  <Group name=\"Log\">\n"
                       "    <Item name=\"LogLevel\" type=\"int\">" +
                       std::to_string(logLevel) +
                       "</Item>\n"
                       "    <Item name=\"LogOutputPath\" type=\"path\">" +
                       dir_.file("log") +
                       "</Item>\n"
                       "  </Group>\n</VynCoreConfig>\n");
    }
    //! Writes the user's VynPlayer.ini.
    void WriteSettings(const std::string &text) const {
        dir_.write("config/VynPlayer/VynPlayer.ini", text);
    }

    //! The hosts' temporary folder (TMPDIR), made here.
    std::string TemporaryFolder() const {
        dir_.write("tmp/.keep", "");
        return dir_.file("tmp");
    }
    //! The engine's folders ("qorv-...") in the temporary folder.
    std::vector<std::string> EngineFolders() const {
        std::vector<std::string> names;
        if (DIR *dir = opendir(dir_.file("tmp").c_str())) {
            while (const dirent *entry = readdir(dir))
                if (std::string(entry->d_name).rfind("qorv-", 0) == 0)
                    names.push_back(entry->d_name);
            closedir(dir);
        }
        return names;
    }

    const std::string &Link() const { return link_; }
    std::string RegistryFolder() const { return dir_.file("data/VynPlayer/components"); }
    const qorvtest::TempDir &Dir() const { return dir_; }

    //! The environment of a host started in this tree.
    std::map<std::string, std::string> Env() const {
        return {{"XDG_DATA_HOME", dir_.file("data")},
                {"XDG_CONFIG_HOME", dir_.file("config")},
                {"HOME", dir_.file("home")},
                {"QORV_EXECUTION_FOLDER", dir_.file("bin")}};
    }
    //! Sets the same variables in this process, until destruction.
    void ApplyHere() {
        for (const auto &pair : Env()) {
            const char *old = std::getenv(pair.first.c_str());
            saved_[pair.first] =
                old ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string());
            setenv(pair.first.c_str(), pair.second.c_str(), 1);
        }
    }
    ~ControlTree() {
        for (const auto &pair : saved_) {
            if (pair.second.first)
                setenv(pair.first.c_str(), pair.second.second.c_str(), 1);
            else
                unsetenv(pair.first.c_str());
        }
    }

    qorvtest::ProcessResult Vynreg(bool unregister) const {
        return qorvtest::Vynreg(Env(), link_, unregister);
    }
    void Register() const { qorvtest::RegisterModule(Env(), link_); }

private:
    qorvtest::TempDir dir_;
    std::string link_;
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

} // namespace vynaxtest
