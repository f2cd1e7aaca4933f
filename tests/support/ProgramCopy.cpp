#include "ProgramCopy.h"

#include <cstdio>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "BinDir.h"
#include "ExecutionFolder.h"
#include "TempDir.h"

namespace qorvtest {

namespace fs = std::filesystem;

namespace {

// One configuration item's value replaced (the item must exist in the text).
std::string WithItem(const std::string &xml, const std::string &name, const std::string &value) {
    const std::regex item("(<Item name=\"" + name + "\" type=\"[a-z]+\">)[^<]*(</Item>)");
    if (!std::regex_search(xml, item))
        throw std::runtime_error("ProgramCopy: VynConfig.xml has no item " + name);
    return std::regex_replace(xml, item, "$01" + value + "$02",
                              std::regex_constants::format_first_only);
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
        const std::string logItem = "<Item name=\"LogLevel\"";
        const std::size_t at = config.find(logItem);
        config.insert(at,
                      "<Item name=\"LogOutputPath\" type=\"path\">" + m_folder + "/</Item>\n    ");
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

} // namespace qorvtest
