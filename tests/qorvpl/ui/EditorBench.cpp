// Benchmark of the script editor on a long Japanese FIL text (100,000 lines, about 4 MB) on a
// private Xvfb: loading, wrap on and off, find-next to the last line, replace-all of 10,000
// matches and 200 keys typed at the end. The reference is a bare wxStyledTextCtrl doing the
// same loading, searching and replacing. Then opening the same text as a CP932 file with CR LF
// line ends as the program opens a script (read, detect, decode, into the editor) against
// iconv converting the file, five runs each, and the ratio of the medians; beside it, the wide
// form of the held text that the program also keeps and plays. Built, never run by ctest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/frame.h>
#include <wx/stc/stc.h>

#include "RunProcess.h"
#include "TempDir.h"
#include "WxTestSupport.h"
#include "platform/CodePage.h"
#include "qorvpl/core/ScriptFile.h"
#include "qorvpl/ui/EditDlg.h"
#include "qorvpl/ui/EditorOwner.h"
#include "qorvpl/ui/QorvEditor.h"

namespace {

class NullOwner : public qorvpl::EditorOwner {
public:
    void PlayRange(int, int) override {}
    void SelectFilter() override {}
    void ShowPluginHelp(const std::wstring &) override {}
    void OpenDroppedFile(const std::wstring &) override {}
    void SaveScript() override {}
    wxWindow *DockedWindow() override { return nullptr; }
};

double Time(const std::function<void()> &work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    qorvpltest::Pump(0);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    qorvpltest::WxEnvironment environment;
    environment.SetUp();
    if (::testing::Test::HasFatalFailure())
        return 1;

    // Every tenth line holds the word to replace; the last line holds the word to find.
    wxString text;
    for (int line = 0; line < 100000; ++line) {
        text += wxString::Format(L"アキ：おはようございます、今日も良い天気ですね。%06d", line);
        if (line % 10 == 0)
            text += L" 置換語";
        if (line == 99999)
            text += L" 最後の行";
        text += L"\n";
    }
    std::printf("text: %zu bytes in UTF-8\n", text.utf8_str().length());

    NullOwner owner;
    auto *dialog = new qorvpl::CEditDlg(owner);
    dialog->SetSize(300, 500);
    dialog->Show();
    qorvpltest::Pump(300);
    qorvpl::CQorvEditor *editor = dialog->Editor();
    const std::wstring wide = text.ToStdWstring();

    std::printf("editor SetScript:            %9.1f ms\n",
                Time([&] { dialog->SetScript(wide, true); }));
    std::printf("editor wrap on:              %9.1f ms\n",
                Time([&] { dialog->SetWordWrap(true); }));
    std::printf("editor wrap off:             %9.1f ms\n",
                Time([&] { dialog->SetWordWrap(false); }));
    std::printf("editor find to last line:    %9.1f ms\n", Time([&] {
                    editor->GotoPos(0);
                    editor->FindNext(L"最後の行", true, false);
                }));
    int replaced = 0;
    std::printf("editor replace all (10,000): %9.1f ms\n",
                Time([&] { replaced = editor->ReplaceAll(L"置換語", L"置き換えた語", true); }));
    std::printf("  replaced %d\n", replaced);
    std::printf("editor 200 keys at the end:  %9.1f ms\n", Time([&] {
                    editor->GotoPos(editor->GetLength());
                    for (int key = 0; key < 200; ++key) {
                        editor->AddText(key % 2 ? L"あ" : L"a");
                        qorvpltest::Pump(0);
                    }
                }));

    // The reference: a bare control with the same text.
    auto *frame = new wxFrame(nullptr, wxID_ANY, "reference", wxPoint(0, 0), wxSize(300, 500));
    auto *bare = new wxStyledTextCtrl(frame, wxID_ANY);
    frame->Show();
    qorvpltest::Pump(300);
    std::printf("bare SetText:                %9.1f ms\n", Time([&] { bare->SetText(text); }));
    std::printf("bare search to last line:    %9.1f ms\n", Time([&] {
                    bare->SetTargetStart(0);
                    bare->SetTargetEnd(bare->GetLength());
                    bare->SearchInTarget(L"最後の行");
                }));
    int bareReplaced = 0;
    std::printf("bare replace all (10,000):   %9.1f ms\n", Time([&] {
                    bare->SetSearchFlags(wxSTC_FIND_MATCHCASE);
                    int from = 0;
                    for (;;) {
                        bare->SetTargetStart(from);
                        bare->SetTargetEnd(bare->GetLength());
                        if (bare->SearchInTarget(L"置換語") < 0)
                            break;
                        from = bare->GetTargetStart() + bare->ReplaceTarget(L"置き換えた語");
                        ++bareReplaced;
                    }
                }));
    std::printf("  replaced %d\n", bareReplaced);
    frame->Destroy();

    // Opening the text as a CP932 file, as the program opens a script, against iconv.
    std::wstring crlf;
    crlf.reserve(wide.size() + 100000);
    for (wchar_t c : wide) {
        if (c == L'\n')
            crlf += L'\r';
        crlf += c;
    }
    std::string cp932;
    qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kShiftJis, crlf.data(),
                                       crlf.size(), cp932);
    qorvtest::TempDir dir;
    const std::string path = dir.write("long.qorv3", cp932);
    std::wstring widePath;
    qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kUtf8, path.data(), path.size(),
                                     widePath);
    std::vector<double> opens, reads, wides, iconvs;
    for (int run = 0; run < 5; ++run) {
        opens.push_back(Time([&] {
            std::string read;
            std::wstring error;
            int encoding = 0;
            const auto start = std::chrono::steady_clock::now();
            if (qorvpl::ReadScriptUtf8(
                    widePath, [](const char *) { return false; }, read, encoding, error) !=
                qorvpl::ReadStatus::Read)
                std::printf("cannot read %s\n", path.c_str());
            reads.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
            dialog->SetScriptUtf8(std::move(read), true);
        }));
        // The program also keeps the text as read in wide form (its source text).
        wides.push_back(Time([&] {
            int kind = 0;
            const std::wstring text = dialog->GetScript(kind);
            if (text.size() != crlf.size() - 100000)
                std::printf("the held text has %zu characters\n", text.size());
        }));
        iconvs.push_back(Time([&] {
            qorvtest::RunProcess("iconv", {"-f", "CP932", "-t", "UTF-8", path, "-o", "/dev/null"});
        }));
    }
    const double open = Median(opens);
    const double iconv = Median(iconvs);
    std::printf("open the CP932 file (%zu bytes): %7.1f ms\n", cp932.size(), open);
    std::printf("  of which reading and decoding: %7.1f ms\n", Median(reads));
    std::printf("the held text in wide form:       %7.1f ms\n", Median(wides));
    std::printf("iconv -f CP932 -t UTF-8:           %7.1f ms\n", iconv);
    std::printf("open a 100,000-line CP932 script: %.2fx iconv\n", open / iconv);
    dialog->Destroy();
    environment.TearDown();
    return 0;
}
