#pragma once
// Helpers of the player program's tests: UTF-8 of wide texts, lines of files, a scripted
// dialog folder installed for one test.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QorvDialogs.h"
#include "TempDir.h"
#include "platform/CodePage.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/ScriptedDialogs.h"

namespace qorvpltest {

inline std::string Utf8(const std::wstring &text) {
    std::string bytes;
    qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kUtf8, text.data(), text.size(),
                                       bytes);
    return bytes;
}

inline std::wstring Wide(const std::string &bytes) {
    std::wstring text;
    qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kUtf8, bytes.data(), bytes.size(),
                                     text);
    return text;
}

inline std::vector<std::string> Lines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

//! Scripted dialogs in a folder of their own, installed while the object lives.
class ScriptedBoxes {
public:
    explicit ScriptedBoxes(const std::string &answers = std::string()) {
        m_dir.write("answers", answers);
        m_dialogs.reset(new qorvpl::ScriptedDialogs(m_dir.path()));
        qorv::QorvDialogs::Set(m_dialogs.get());
        qorvpl::SetBoxOwner(nullptr);
    }
    ~ScriptedBoxes() {
        qorv::QorvDialogs::Set(nullptr);
        qorvpl::SetBoxOwner(nullptr);
    }
    std::vector<std::string> Shown() const { return Lines(m_dir.file("shown.log")); }
    const std::string &folder() const { return m_dir.path(); }

private:
    qorvtest::TempDir m_dir;
    std::unique_ptr<qorvpl::ScriptedDialogs> m_dialogs;
};

} // namespace qorvpltest
