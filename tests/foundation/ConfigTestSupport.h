#pragma once
// Helpers of the configuration store's tests. The store reads its files from the execution
// folder, which a test points at a folder of its own; it also changes into that folder (test
// processes are single-threaded; relative paths of the settings meet the current folder) and
// deletes the store and changes back afterwards.
#include <unistd.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "ExecutionFolder.h"
#include "TempDir.h"
#include "TestFontConfig.h"
#include "foundation/ConfigData.h"

namespace qorvtest {

//! The font configuration of the test process (set up once, before any fontconfig use).
TestFontConfig &TestFonts();

class StoreFolder {
public:
    StoreFolder() : StoreFolder(std::string()) {}
    //! `folder` empty: a fresh temporary folder.
    explicit StoreFolder(const std::string &folder)
        : m_folder(folder.empty() ? m_dir.path() : folder), m_execution(m_folder) {
        char saved[PATH_MAX];
        if (getcwd(saved, sizeof saved) == nullptr || chdir(m_folder.c_str()) != 0) {
            throw std::runtime_error("cannot change into " + m_folder);
        }
        m_saved = saved;
    }
    ~StoreFolder() {
        qorv::ConfigData::DeleteInstance();
        if (chdir(m_saved.c_str()) != 0) {
            std::abort();
        }
    }
    StoreFolder(const StoreFolder &) = delete;
    StoreFolder &operator=(const StoreFolder &) = delete;

    const std::string &path() const { return m_folder; }
    void Write(const std::string &name, const std::string &text) { m_dir.write(name, text); }
    //! VynConfig.xml with `body` inside the root element.
    void WriteConfig(const std::string &body) {
        Write("VynConfig.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>" +
                                   body + "</VynCoreConfig>\n");
    }
    //! A fresh store built in this folder.
    qorv::ConfigData &Build() {
        qorv::ConfigData::DeleteInstance();
        qorv::ConfigData *store = qorv::ConfigData::GetInstance();
        if (store == nullptr) {
            throw std::runtime_error("no store");
        }
        return *store;
    }

private:
    TempDir m_dir;
    std::string m_folder;
    ExecutionFolder m_execution;
    std::string m_saved;
};

} // namespace qorvtest
