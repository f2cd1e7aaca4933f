#pragma once
// Plug-in trees of two roots for the FIL tests: descriptions written by the test, fixture
// libraries copied from the build's bin/plugins/test/qorvpl_fil.
#include <filesystem>
#include <string>

#include "BinDir.h"
#include "QorvplTestHelpers.h"
#include "TempDir.h"
#include "frontend/core/MessageTable.h"

namespace qorvpltest {

inline std::string FixtureFolder() {
    return qorvtest::BinDir() + "/plugins/test/qorvpl_fil";
}

//! The staging the fixtures get unless a test names another.
const char kStaging[] = "<staging>\n    <cast><character model=\"a &amp; b.bm\" name=\"A\"/>"
                        "<!-- note --></cast>\n    <set model=\"room.bm\">hall</set>\n  </staging>";

inline std::string Description(const std::string &name, const std::string &engine,
                               const std::string &onMenu = "true",
                               const std::string &staging = kStaging) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<filDescription>\n  <name>" + name +
           "</name>\n  <caption>" + name + " caption</caption>\n  <engine>" + engine +
           "</engine>\n  " + staging + "\n  <OnMenu>" + onMenu + "</OnMenu>\n</filDescription>\n";
}

//! Two roots, each with plugins/filter made on demand.
class FilTree {
public:
    //! Writes root/plugins/filter/<folder>/<file> with `description`, and copies the fixture
    //! library `mode` (libfil_<mode>.so) beside it unless `mode` is empty.
    std::string Add(int root, const std::string &folder, const std::string &file,
                    const std::string &description, const std::string &mode = std::string()) {
        const std::string relative = "plugins/filter/" + folder + "/";
        const std::string path = Root(root).write(relative + file, description);
        if (!mode.empty()) {
            const std::string library = "libfil_" + mode + ".so";
            std::filesystem::copy_file(FixtureFolder() + "/" + library,
                                       Root(root).file(relative + library),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        return path;
    }
    //! A plug-in `name` converted by fixture `mode`, in a folder of the same name.
    std::string Plugin(int root, const std::string &folder, const std::string &name,
                       const std::string &mode, const std::string &onMenu = "true") {
        return Add(root, folder, name + ".fil", Description(name, "libfil_" + mode + ".so", onMenu),
                   mode);
    }
    const qorvtest::TempDir &Root(int root) const { return root == 0 ? m_first : m_second; }
    std::wstring RootW(int root) const { return Wide(Root(root).path()); }
    std::wstring Folder(int root, const std::string &folder) const {
        return Wide(Root(root).file("plugins/filter/" + folder));
    }

private:
    qorvtest::TempDir m_first;
    qorvtest::TempDir m_second;
};

//! Answers for every box a test may see.
inline std::string Oks() {
    std::string answers;
    for (int i = 0; i < 40; ++i)
        answers += "OK\n";
    return answers;
}

//! A box line of shown.log for `text`.
inline std::string Box(const std::wstring &text) {
    std::string escaped;
    for (const char c : Utf8(text)) {
        if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return "message\tnone\tVyn Player\t" + escaped;
}

inline std::string ErrorBox(int code) {
    return Box(qorvpl::CMessageTable::GetInstance().GetErrorText(code));
}

} // namespace qorvpltest
