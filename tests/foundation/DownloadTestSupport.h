#pragma once
// Helpers of the download, data-file search and picture tests: the log read back as
// (level, message) pairs, and a configuration store built from a VynConfig.xml of the test's own.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ExecutionFolder.h"
#include "TempDir.h"
#include "foundation/ConfigData.h"
#include "foundation/Log.h"

namespace qorvtest {

//! One line of the log without its time, process and thread.
struct LogLine {
    std::string level; //!< "ERROR", "INFO", "WARNING", "TRACE" or "DEBUG"
    std::string message;
    bool operator==(const LogLine &other) const {
        return level == other.level && message == other.message;
    }
};

inline std::ostream &operator<<(std::ostream &out, const LogLine &line) {
    return out << "[" << line.level << "] " << line.message;
}

//! Sends the log at level 5, in English, into a folder of its own for the object's life.
class LogCapture {
public:
    LogCapture() {
        qorv::Log::SetLevel(5);
        qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
        qorv::Log::SetDir(m_dir.path());
        qorv::Log::Clear();
    }
    ~LogCapture() {
        qorv::Log::SetLevel(0);
        qorv::Log::SetDir("");
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    void Clear() { qorv::Log::Clear(); }

    //! The lines written so far.
    std::vector<LogLine> Lines() const {
        std::vector<LogLine> lines;
        std::ifstream in(m_dir.file("VynPlayer.log"), std::ios::binary);
        std::string text;
        while (std::getline(in, text)) {
            // "[date time] [LEVEL  ] [pid] [tid] message"
            std::size_t at = 0;
            LogLine line;
            for (int field = 0; field < 4 && at != std::string::npos; ++field) {
                const std::size_t close = text.find("] ", at);
                if (field == 1 && close != std::string::npos) {
                    line.level = text.substr(at + 1, close - at - 1);
                    line.level.erase(line.level.find_last_not_of(' ') + 1);
                }
                at = close == std::string::npos ? close : close + 2;
            }
            line.message = at == std::string::npos ? text : text.substr(at);
            lines.push_back(line);
        }
        return lines;
    }

private:
    TempDir m_dir;
};

//! Builds the configuration store afresh with `configBody` inside VynConfig.xml (an empty body:
//! no file, the defaults), in a folder of its own; the current folder is back as before when
//! this returns. Deletes the store on destruction.
class StoreWithConfig {
public:
    explicit StoreWithConfig(const std::string &configBody = std::string()) {
        if (!configBody.empty())
            m_dir.write("VynConfig.xml",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>" + configBody +
                            "</VynCoreConfig>\n");
        char saved[PATH_MAX];
        if (getcwd(saved, sizeof saved) == nullptr || chdir(m_dir.path().c_str()) != 0)
            throw std::runtime_error("cannot change into " + m_dir.path());
        {
            ExecutionFolder execution(m_dir.path());
            qorv::ConfigData::DeleteInstance();
            m_store = qorv::ConfigData::GetInstance();
        }
        if (chdir(saved) != 0)
            std::abort();
        if (m_store == nullptr)
            throw std::runtime_error("no configuration store");
    }
    ~StoreWithConfig() { qorv::ConfigData::DeleteInstance(); }
    StoreWithConfig(const StoreWithConfig &) = delete;
    StoreWithConfig &operator=(const StoreWithConfig &) = delete;

    qorv::ConfigData &store() { return *m_store; }
    //! The store's execution folder (where it read VynConfig.xml).
    const TempDir &dir() const { return m_dir; }
    //! The process's temporary folder (UTF-8, ends in "/").
    std::string TemporaryFolder() { return m_store->GetTemporaryPathA(); }

private:
    TempDir m_dir;
    qorv::ConfigData *m_store = nullptr;
};

//! Whether a file or folder exists at a system path.
inline bool Exists(const std::string &path) {
    return access(path.c_str(), F_OK) == 0;
}

//! The names in a folder, in no particular order.
inline std::vector<std::string> Entries(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

//! `path` is a file in a numbered folder of the temporary folder: `temp` + `kind` + digits + "/"
//! + `name` (kind "download-" for downloads, "gif-" for GIF copies).
inline bool IsNumberedPath(const std::string &path, const std::string &temp,
                           const std::string &kind, const std::string &name) {
    const std::string head = temp + kind;
    const std::string tail = "/" + name;
    if (path.size() <= head.size() + tail.size() || path.compare(0, head.size(), head) != 0 ||
        path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string number = path.substr(head.size(), path.size() - head.size() - tail.size());
    return std::all_of(number.begin(), number.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

//! `path` is a download's file: `temp` + "download-" + digits + "/" + `name`.
inline bool IsDownloadPath(const std::string &path, const std::string &temp,
                           const std::string &name) {
    return IsNumberedPath(path, temp, "download-", name);
}

//! The files under a folder, one level of sub-folders deep, sorted; a download sub-folder is
//! written "download-N" whatever its number ("download-N/a.png"), a GIF copy's "gif-N".
inline std::vector<std::string> DownloadTree(const std::string &folder) {
    std::vector<std::string> files;
    for (const std::string &name : Entries(folder)) {
        const std::string path = folder + "/" + name;
        DIR *sub = opendir(path.c_str());
        if (sub == nullptr) {
            files.push_back(name);
            continue;
        }
        closedir(sub);
        const std::string shown = name.compare(0, 9, "download-") == 0 ? "download-N"
                                  : name.compare(0, 4, "gif-") == 0      ? "gif-N"
                                                                         : name;
        const std::vector<std::string> inside = Entries(path);
        if (inside.empty())
            files.push_back(shown + "/");
        for (const std::string &file : inside)
            files.push_back(shown + "/" + file);
    }
    std::sort(files.begin(), files.end());
    return files;
}

//! Wide text of ASCII text.
inline std::wstring Wide(const std::string &ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

} // namespace qorvtest
