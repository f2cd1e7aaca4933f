#include "ProgramCopy.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "BinDir.h"
#include "ExecutionFolder.h"
#include "RunProcess.h"
#include "TempDir.h"

namespace qorvtest {

namespace fs = std::filesystem;

namespace {

// One configuration item's value replaced (the item must exist in the text). Plain searches
// rather than std::regex, whose inlined code trips the sanitizer build's warnings.
std::string WithItem(const std::string &xml, const std::string &name, const std::string &value) {
    const std::string head = "<Item name=\"" + name + "\" type=\"";
    const std::size_t at = xml.find(head);
    const std::size_t open = at == std::string::npos ? at : xml.find("\">", at + head.size());
    const std::size_t close = open == std::string::npos ? open : xml.find("</Item>", open);
    if (close == std::string::npos || xml.find('<', open + 2) != close)
        throw std::runtime_error("ProgramCopy: VynConfig.xml has no item " + name);
    return xml.substr(0, open + 2) + value + xml.substr(close);
}

} // namespace

ProgramCopy::ProgramCopy(const std::string &folder, const ProgramCopyOptions &options)
    : m_folder(folder) {
    const fs::path bin = BinDir();
    fs::copy_file(bin / "qorvpl", fs::path(m_folder) / "qorvpl");
    for (const std::string &entry : options.data) {
        const fs::path target = fs::path(m_folder) / entry;
        fs::create_directories(target.parent_path());
        fs::copy(bin / entry, target, fs::copy_options::recursive);
    }
    for (const std::string &entry : options.linked)
        fs::create_directory_symlink(bin / entry, fs::path(m_folder) / entry);

    std::string config = options.config;
    if (config.empty()) {
        config = TempDir::read((bin / "VynConfig.xml").string());
        config = WithItem(config, "DriverType", std::to_string(options.driverType));
        config = WithItem(config, "VSync", "false");
        config = WithItem(config, "Language", "English");
        config = WithItem(config, "LogLevel", "5");
        // The log goes into the copy, whatever folder the program runs in.
        config = WithItem(config, "LogOutputPath", m_folder + "/");
    }
    std::FILE *file = std::fopen((m_folder + "/VynConfig.xml").c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("ProgramCopy: cannot write VynConfig.xml");
    std::fwrite(config.data(), 1, config.size(), file);
    std::fclose(file);
}

std::map<std::string, std::string> ProgramCopy::Environment() const {
    return {{ExecutionFolder::Variable(), m_folder}};
}

pid_t ProgramCopy::Start(const ProgramStart &start) const {
    ProcessOptions options;
    options.folder = start.folder;
    options.setEnv = Environment();
    std::map<std::string, std::string> &env = options.setEnv;
    env["HOME"] = start.home;
    env["XDG_CONFIG_HOME"] = start.home + "/.config";
    env["XDG_DATA_HOME"] = start.home + "/.local/share";
    env["XDG_CACHE_HOME"] = start.home + "/.cache";
    // The runtime folder must be the user's own with no access for others, or the program
    // falls back to the one folder all starts of this user share.
    const std::string runtime = start.home + "/.runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    env["XDG_RUNTIME_DIR"] = runtime;
    env["QORVPL_DIALOGS"] = start.dialogs;
    env["SDL_AUDIODRIVER"] = "dummy";
    if (!start.tmp.empty()) {
        fs::create_directories(start.tmp);
        env["TMPDIR"] = start.tmp;
    }
    if (!start.pathFirst.empty()) {
        const char *path = std::getenv("PATH");
        env["PATH"] = start.pathFirst + ":" + std::string(path != nullptr ? path : "/usr/bin:/bin");
    }
    return StartProcess(Program(), start.args, options, start.output);
}

} // namespace qorvtest
