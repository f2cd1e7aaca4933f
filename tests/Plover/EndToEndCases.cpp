/*
 * Finds the case folders on disk, loads one into a record and runs plover-convert on it as a
 * separate process. A name from CaseNames goes to LoadCase, and ConvertCase builds the command
 * line from the record. No state is kept between calls.
 */
#include "EndToEndCases.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "BinDir.h"

namespace plovertest {

namespace {

std::string CasesFolder() {
    return qorvtest::TestsDir() + "/Plover/cases";
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::vector<std::string> CaseNames() {
    std::vector<std::string> names;
    DIR *dir = opendir(CasesFolder().c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // An entry without a filled args file is no case.
        if (name != "." && name != ".." &&
            !ReadText(CasesFolder() + "/" + name + "/args").empty()) {
            names.push_back(name);
        }
    }
    closedir(dir);
    // readdir promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

EndToEndCase LoadCase(const std::string &name) {
    EndToEndCase c;
    c.name = name;
    c.folder = CasesFolder() + "/" + name;
    std::istringstream args(ReadText(c.folder + "/args"));
    args >> c.description;
    // Splits at whitespace, quotes included: "stage.fil -x 3" gives the description stage.fil and
    // arguments -x and 3.
    for (std::string word; args >> word;) {
        c.arguments.push_back(word);
    }
    c.expected = ReadText(c.folder + "/expected.qorv3");
    return c;
}

qorvtest::ProcessResult ConvertCase(const EndToEndCase &c,
                                    const std::vector<std::string> &arguments) {
    std::vector<std::string> all = {
        "--plugin", qorvtest::BinDir() + "/plugins/filter/Plover/libPlover.so",
        "--fil",    qorvtest::TestsDir() + "/Plover/data/" + c.description,
        "--in",     c.folder + "/input.fis"};
    // c.arguments is not added here; the caller passes it if wanted.
    all.insert(all.end(), arguments.begin(), arguments.end());
    return qorvtest::RunProcess(qorvtest::BinDir() + "/plover-convert", all);
}

} // namespace plovertest
