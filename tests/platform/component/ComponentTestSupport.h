#pragma once
// A private registry for each test: XDG_DATA_HOME in a TempDir, and the test module registered
// through a symbolic link, as a user would register an installed module.
#include "BinDir.h"
#include "ModuleRegistration.h"
#include "RunProcess.h"
#include "TempDir.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace vyntest {

class PrivateRegistry {
public:
    PrivateRegistry() {
        const char *old = std::getenv("XDG_DATA_HOME");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
        link_ = dir_.file("modules/vyntest_link.so");
        dir_.write("modules/.keep", "");
        if (symlink(Target().c_str(), link_.c_str()) != 0)
            ADD_FAILURE() << "cannot link " << link_;
    }
    ~PrivateRegistry() {
        if (hadOld_)
            setenv("XDG_DATA_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    static std::string Target() { return qorvtest::BinDir() + "/vyntest_control.so"; }
    //! The link to the module, the path that gets registered.
    const std::string &Link() const { return link_; }
    std::string Folder() const { return dir_.file("data/VynPlayer/components"); }
    const qorvtest::TempDir &Dir() const { return dir_; }
    std::map<std::string, std::string> Env() const {
        return {{"XDG_DATA_HOME", dir_.file("data")}};
    }
    //! Runs vynreg on the link; returns its result.
    qorvtest::ProcessResult Vynreg(bool unregister) const {
        return qorvtest::Vynreg(Env(), link_, unregister);
    }
    void Register() const { qorvtest::RegisterModule(Env(), link_); }

private:
    qorvtest::TempDir dir_;
    std::string link_;
    std::string old_;
    bool hadOld_ = false;
};

} // namespace vyntest
