// The script editor in-process on a private Xvfb, owned by a harness that records what the
// editor asks of it; keys and drags come from xdotool, boxes are answered from a script.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "BinDir.h"
#include "QorvplTestHelpers.h"
#include "TempDir.h"
#include "WxTestSupport.h"
#include "qorvpl/core/SkinTable.h"
#include "qorvpl/ui/EditDlg.h"
#include "qorvpl/ui/EditorOwner.h"
#include "qorvpl/ui/LogDlg.h"
#include "qorvpl/ui/Filename.h"
#include "qorvpl/ui/Mode.h"
#include "frontend/ui/QorvButton.h"
#include "qorvpl/ui/QorvEditor.h"

using namespace qorvpl;
using qorvpltest::Pump;
using qorvpltest::Utf8;
using qorvpltest::Xdo;

namespace {

::testing::Environment *const g_wx =
    ::testing::AddGlobalTestEnvironment(new qorvpltest::WxEnvironment);

class HarnessOwner : public EditorOwner {
public:
    explicit HarnessOwner(const wxSize &size) {
        frame = new wxFrame(nullptr, wxID_ANY, "EditorOwnerHarness", wxPoint(0, 0), size,
                            wxBORDER_NONE);
        frame->SetBackgroundColour(wxColour(40, 40, 40));
    }
    void PlayRange(int startLine, int endLine) override {
        calls.push_back("play " + std::to_string(startLine) + " " + std::to_string(endLine));
    }
    void SelectFilter() override { calls.push_back("select"); }
    void ShowPluginHelp(const std::wstring &name) override { calls.push_back("help " + Utf8(name)); }
    void OpenDroppedFile(const std::wstring &path) override { calls.push_back("open " + Utf8(path)); }
    void SaveScript() override { calls.push_back("save"); }
    wxWindow *DockedWindow() override { return frame; }

    wxFrame *frame = nullptr;
    std::vector<std::string> calls;
};

class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(table.Load(L"Skin/Default(500x375)", qorvpltest::Wide(qorvtest::BinDir())), 1);
        wxImage background;
        ASSERT_TRUE(LoadSkinPicture(table.At(SKIN_QORV_DIALOG).image, background));
        owner.reset(new HarnessOwner(background.GetSize()));
        owner->frame->Show();
        dialog = new CEditDlg(*owner);
        dialog->ApplySkin(table);
        dialog->Move(background.GetWidth(), 0);
        dialog->Show();
        ASSERT_TRUE(qorvpltest::PumpUntil([this] {
            return dialog->IsShownOnScreen() && qorvpltest::XWindowOf(dialog) != 0;
        }));
        Pump(100);
        editor = dialog->Editor();
    }
    void TearDown() override {
        dialog->Destroy();
        owner->frame->Destroy();
        Pump(50);
    }
    // Keyboard focus in the text control, for xdotool's keys.
    void FocusEditor() {
        Xdo({"windowfocus", "--sync", std::to_string(qorvpltest::XWindowOf(dialog))});
        editor->SetFocus();
        ASSERT_TRUE(qorvpltest::PumpUntil([this] { return editor->HasFocus(); }));
    }
    std::wstring Script() {
        int kind = -1;
        return dialog->GetScript(kind);
    }
    static wxRect OnScreen(wxWindow *window) {
        return wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
    }
    // The absolute upper-left corner that xwininfo reports for a window.
    static wxPoint XPosition(wxWindow *window) {
        const qorvpltest::ToolResult result = qorvpltest::RunTool(
            {"xwininfo", "-id", std::to_string(qorvpltest::XWindowOf(window))});
        wxPoint at(-1, -1);
        const std::string &out = result.out;
        const std::size_t x = out.find("Absolute upper-left X:");
        const std::size_t y = out.find("Absolute upper-left Y:");
        if (x != std::string::npos && y != std::string::npos) {
            at.x = std::stoi(out.substr(x + 22));
            at.y = std::stoi(out.substr(y + 22));
        }
        return at;
    }

    SkinTable table;
    std::unique_ptr<HarnessOwner> owner;
    CEditDlg *dialog = nullptr;
    CQorvEditor *editor = nullptr;
};

} // namespace

TEST_F(Editor, SkinPlacesTheParts) {
    const SkinImage &area = table.At(SKIN_EDIT_AREA);
    EXPECT_EQ(dialog->GetSize(),
              wxSize(table.At(SKIN_EDIT_DIALOG).width, table.At(SKIN_EDIT_DIALOG).height));
    EXPECT_EQ(editor->GetRect(), wxRect(area.x, area.y, area.width, area.height));
    EXPECT_EQ(dialog->FileNameLabel()->GetRect(),
              wxRect(table.At(SKIN_FILE_NAME).x, table.At(SKIN_FILE_NAME).y, area.width, 20));
    EXPECT_EQ(dialog->KindButton()->GetPosition(),
              wxPoint(table.At(SKIN_CHANGE_BUTTON).x, table.At(SKIN_CHANGE_BUTTON).y));
    EXPECT_EQ(dialog->HelpButton()->GetToolTipText(), wxString(L"説明"));
    EXPECT_FALSE(dialog->ModeIndicator()->GetMode());
}

TEST_F(Editor, WrapToggleKeepsTheTypedText) {
    dialog->SetWordWrap(true);
    FocusEditor();
    Xdo({"type", "--delay", "20", "hello wrapped world"});
    ASSERT_TRUE(qorvpltest::PumpUntil([this] { return Script() == L"hello wrapped world"; }));
    EXPECT_TRUE(dialog->IsModified());
    dialog->SetWordWrap(false);
    EXPECT_EQ(Script(), L"hello wrapped world");
    EXPECT_EQ(editor->GetCurrentPos(), 0);
    EXPECT_EQ(editor->GetWrapMode(), wxSTC_WRAP_NONE);
    dialog->SetWordWrap(true);
    EXPECT_EQ(Script(), L"hello wrapped world");
    EXPECT_NE(editor->GetWrapMode(), wxSTC_WRAP_NONE);
}

TEST_F(Editor, LoadingAndSavingTrackTheModifiedState) {
    dialog->SetScript(L"one\ntwo\n", true);
    EXPECT_FALSE(dialog->IsModified());
    EXPECT_FALSE(editor->CanUndo());
    editor->AppendText("three");
    EXPECT_TRUE(dialog->IsModified());
    dialog->MarkSaved();
    EXPECT_FALSE(dialog->IsModified());
    dialog->SetEditorFont(L"Arial", 14);
    EXPECT_FALSE(dialog->IsModified());
    dialog->SetFileName(L"台本.txt");
    EXPECT_EQ(dialog->FileNameLabel()->GetLabel(), wxString(L"台本.txt"));
    dialog->ToggleScriptKind();
    dialog->Reset();
    EXPECT_EQ(Script(), L"");
    EXPECT_EQ(dialog->ScriptKind(), 0);
    EXPECT_FALSE(dialog->IsModified());
    EXPECT_TRUE(dialog->FileNameLabel()->GetLabel().empty());
    EXPECT_TRUE(dialog->FilterButton()->IsEnabled());
}

TEST_F(Editor, TheScriptIsTheLoadedTextUntilItChanges) {
    const std::wstring text = L"アキ：おはよう\nB: (bow)\n";
    dialog->SetScript(text, true);
    EXPECT_EQ(editor->GetText().ToStdWstring(), text);
    EXPECT_EQ(editor->GetLineCount(), 3);
    EXPECT_FALSE(editor->CanUndo());
    EXPECT_EQ(Script(), text);
    // An edit is played as the editor holds it; undone, the loaded text again.
    editor->AppendText("(wait)");
    EXPECT_TRUE(editor->CanUndo());
    EXPECT_EQ(Script(), text + L"(wait)");
    editor->Undo();
    EXPECT_FALSE(dialog->IsModified());
    EXPECT_EQ(Script(), text);
    // A save makes the edited text the one held.
    editor->AppendText("(bow)");
    dialog->MarkSaved();
    EXPECT_EQ(Script(), text + L"(bow)");
}

TEST_F(Editor, AUtf8LoadReplacesTheWholeText) {
    dialog->SetScript(L"old text\n", true);
    editor->AppendText("typed");
    editor->GotoPos(editor->GetLength());
    // UTF-8 as the file reader gives it, with a NUL inside: all of it is the text.
    const std::string utf8("\xE3\x82\xA2\xE3\x82\xAD\xEF\xBC\x9A\n\0b\n", 13);
    dialog->SetScriptUtf8(utf8, true);
    EXPECT_EQ(editor->GetLength(), 13);
    const wxCharBuffer raw = editor->GetTextRaw();
    EXPECT_EQ(std::string(raw.data(), raw.length()), utf8);
    EXPECT_EQ(editor->GetCurrentPos(), 0);
    EXPECT_FALSE(dialog->IsModified());
    EXPECT_FALSE(editor->CanUndo());
    EXPECT_EQ(Script(), std::wstring(L"アキ：\n\0b\n", 7));
    editor->AppendText("x");
    EXPECT_EQ(Script(), std::wstring(L"アキ：\n\0b\nx", 8));
}

TEST_F(Editor, SetFilterNameWritesEveryDirective) {
    struct Case {
        const wchar_t *before;
        const wchar_t *name;
        const wchar_t *after;
    };
    const Case cases[] = {
        // no directive: one in front
        {L"アキ：おはよう\n", L"新演出", L"//! textfilter=\"新演出\"\nアキ：おはよう\n"},
        {L"", L"fil", L"//! textfilter=\"fil\"\n"},
        // two directives, blanks anywhere: both rewritten with one blank after "//!"
        {L"//!textfilter=\"old\"\nアキ：やあ\n  // ! text filter = \"older\"\n",
         L"演出2",
         L"//! textfilter=\"演出2\"\nアキ：やあ\n//! textfilter=\"演出2\"\n"},
        // what follows the second quote stays
        {L"//! textfilter=\"a\" 残り\"x\"\r\nイチ：はい\r\n", L"b",
         L"//! textfilter=\"b\" 残り\"x\"\r\nイチ：はい\r\n"},
        // a directive with one quote is left alone, so one goes in front
        {L"//!textfilter=\"half\nアキ：\n", L"c", L"//! textfilter=\"c\"\n//!textfilter=\"half\nアキ：\n"},
        // a line that only mentions the word is no directive
        {L"# //!textfilter=\"x\"\n", L"d", L"//! textfilter=\"d\"\n# //!textfilter=\"x\"\n"},
    };
    for (const Case &c : cases) {
        dialog->SetScript(c.before, true);
        editor->GotoPos(editor->GetLength());
        dialog->SetFilterName(c.name);
        EXPECT_EQ(Script(), c.after) << Utf8(c.before);
        EXPECT_TRUE(dialog->IsModified()) << Utf8(c.before);
        EXPECT_EQ(editor->GetCurrentPos(), 0) << Utf8(c.before);
    }
}

TEST_F(Editor, FirstFilterNameAndTheHelpButton) {
    struct Case {
        const wchar_t *text;
        bool ok;
        const wchar_t *name;
    };
    const Case cases[] = {
        {L"", true, L"defaultFil"},
        {L"\n//!textfilter=\"x\"\n", true, L"defaultFil"},
        {L"アキ：おはよう\n", true, L"defaultFil"},
        {L"//!textfilter=\"日本語演出\"\nアキ：\n", true, L"日本語演出"},
        {L"  //! textfilter = \"spaced\" rest\n", true, L"spaced"},
        {L"//!textfilter=noquotes\n", true, L"defaultFil"},
        {L"//!textfilter=\"\"\n", true, L""},
        {L"//!textfilter=\"half\n", false, L""},
    };
    for (const Case &c : cases) {
        dialog->SetScript(c.text, true);
        std::wstring name = L"unset";
        EXPECT_EQ(dialog->GetFirstFilterName(name), c.ok) << Utf8(c.text);
        if (c.ok) {
            EXPECT_EQ(name, c.name) << Utf8(c.text);
        }
    }

    qorvpltest::ScriptedBoxes boxes("OK\n");
    wxCommandEvent click(wxEVT_BUTTON, ID_EDIT_HELP);
    dialog->SetScript(L"//!textfilter=\"half\n", true);
    dialog->HelpButton()->ProcessWindowEvent(click);
    EXPECT_EQ(boxes.Shown(), (std::vector<std::string>{
                                 "message\tnone\tVyn Player\t演出名が正しく設定されていません。"}));
    EXPECT_TRUE(owner->calls.empty());
    dialog->SetScript(L"//!textfilter=\"melody\"\n", true);
    dialog->HelpButton()->ProcessWindowEvent(click);
    wxCommandEvent filter(wxEVT_BUTTON, ID_EDIT_FILTER);
    dialog->FilterButton()->ProcessWindowEvent(filter);
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"help melody", "select"}));
}

TEST_F(Editor, KindButtonSwitchesTheModeAndTheFilterButtons) {
    wxCommandEvent click(wxEVT_BUTTON, ID_EDIT_KIND);
    dialog->KindButton()->ProcessWindowEvent(click);
    EXPECT_EQ(dialog->ScriptKind(), 1);
    EXPECT_TRUE(dialog->ModeIndicator()->GetMode());
    EXPECT_FALSE(dialog->FilterButton()->IsEnabled());
    EXPECT_FALSE(dialog->HelpButton()->IsEnabled());
    dialog->KindButton()->ProcessWindowEvent(click);
    EXPECT_EQ(dialog->ScriptKind(), 0);
    EXPECT_FALSE(dialog->ModeIndicator()->GetMode());
    EXPECT_TRUE(dialog->HelpButton()->IsEnabled());
}

TEST_F(Editor, PlayFromCursorOnMultiByteLines) {
    dialog->SetScript(L"アキ：おはよう\nイチ：こんにちは\n三行目です\n四\n", true);
    const int line1 = editor->PositionFromLine(1);
    const int line2 = editor->PositionFromLine(2);
    const int line3 = editor->PositionFromLine(3);
    struct Case {
        int start, end;
        const char *call;
    };
    const Case cases[] = {
        {line1 + 6, line1 + 6, "play 1 -1"},  // no selection: to the end
        {0, 0, "play 0 -1"},
        {3, line2 + 3, "play 0 2"},           // inside lines 0 to 2
        {line1, line2, "play 1 1"},           // ends right after the line break of line 1
        {line1 + 3, line3 - 1, "play 1 2"},   // ends before the break of line 2
        {line2, line3, "play 2 2"},
    };
    for (const Case &c : cases) {
        owner->calls.clear();
        editor->SetSelection(c.start, c.end);
        dialog->PlayFromCursor();
        EXPECT_EQ(owner->calls, std::vector<std::string>{c.call}) << c.call;
    }
}

TEST_F(Editor, FindAndReplace) {
    qorvpltest::ScriptedBoxes boxes("OK\nOK\nOK\n");
    const wxString text = wxString(L"アキ：Hello\nイチ：hello\nアキ：HELLO さようなら\n");
    dialog->SetScript(text.ToStdWstring(), true);
    const int line1 = editor->PositionFromLine(1);
    const int line2 = editor->PositionFromLine(2);
    const int kana = 9; // "アキ：" is three characters of three bytes

    // Down without match case finds each in turn.
    editor->GotoPos(0);
    ASSERT_TRUE(editor->FindNext("hello", true, false));
    EXPECT_EQ(editor->GetSelectionStart(), kana);
    ASSERT_TRUE(editor->FindNext("hello", true, false));
    EXPECT_EQ(editor->GetSelectionStart(), line1 + kana);
    // Match case skips the other spellings.
    editor->GotoPos(0);
    ASSERT_TRUE(editor->FindNext("HELLO", true, true));
    EXPECT_EQ(editor->GetSelectionStart(), line2 + kana);
    // Up from there finds the one before.
    ASSERT_TRUE(editor->FindNext("hello", false, false));
    EXPECT_EQ(editor->GetSelectionStart(), line1 + kana);
    // Japanese search text.
    editor->GotoPos(0);
    ASSERT_TRUE(editor->FindNext(wxString(L"さようなら"), true, true));
    EXPECT_EQ(editor->GetSelectedText(), wxString(L"さようなら"));
    EXPECT_TRUE(boxes.Shown().empty());
    // No match: the box names the text.
    EXPECT_FALSE(editor->FindNext(wxString(L"こんばんは"), true, false));
    EXPECT_EQ(boxes.Shown(), (std::vector<std::string>{
                                 "message\tnone\tVyn Player\tこんばんはが見つかりません。"}));

    // Replace under match case still replaces a selection that differs only in case, then
    // finds the next exact match.
    editor->SetSelection(kana, kana + 5); // "Hello"
    ASSERT_TRUE(editor->Replace("hello", wxString(L"やあ"), true, true));
    EXPECT_EQ(editor->GetLine(0), wxString(L"アキ：やあ\n"));
    EXPECT_EQ(editor->GetSelectedText(), "hello");
    // With nothing selected Replace only finds.
    editor->GotoPos(0);
    ASSERT_TRUE(editor->Replace("HELLO", "x", true, true));
    EXPECT_EQ(editor->GetLine(2), wxString(L"アキ：HELLO さようなら\n"));
    EXPECT_EQ(editor->GetSelectedText(), "HELLO");

    // Replace all from the start, whatever the caret.
    dialog->SetScript(text.ToStdWstring(), true);
    editor->GotoPos(editor->GetLength());
    EXPECT_EQ(editor->ReplaceAll("hello", wxString(L"ハロー"), false), 3);
    EXPECT_EQ(editor->GetText(),
              wxString(L"アキ：ハロー\nイチ：ハロー\nアキ：ハロー さようなら\n"));
    EXPECT_TRUE(dialog->IsModified());
    // Replacing with a text that holds the search text ends too.
    EXPECT_EQ(editor->ReplaceAll(wxString(L"ハロー"), wxString(L"ハローハロー"), true), 3);
    const std::size_t shownBefore = boxes.Shown().size();
    EXPECT_EQ(editor->ReplaceAll("absent", "x", false), 0);
    ASSERT_EQ(boxes.Shown().size(), shownBefore + 1);
    EXPECT_EQ(boxes.Shown().back(), "message\tnone\tVyn Player\tabsentが見つかりません。");
}

TEST_F(Editor, FindDialogOpensFromTheKeysAndSearches) {
    dialog->SetScript(L"abc\nfind me\n", true);
    FocusEditor();
    Xdo({"key", "ctrl+f"});
    ASSERT_TRUE(qorvpltest::PumpUntil([this] { return editor->FindDialog() != nullptr; }));
    EXPECT_FALSE(editor->FindDialog()->GetWindowStyle() & wxFR_REPLACEDIALOG);
    // The dialog's notices reach the editor, its parent, as the dialog sends them.
    wxFindDialogEvent find(wxEVT_FIND, editor->FindDialog()->GetId());
    find.SetEventObject(editor->FindDialog());
    find.SetFindString("me");
    find.SetFlags(wxFR_DOWN);
    editor->GetEventHandler()->ProcessEvent(find);
    EXPECT_EQ(editor->GetSelectedText(), "me");
    EXPECT_TRUE(editor->FindDialog()->Close());
    ASSERT_TRUE(qorvpltest::PumpUntil([this] { return editor->FindDialog() == nullptr; }));
    FocusEditor();
    Xdo({"key", "ctrl+r"});
    ASSERT_TRUE(qorvpltest::PumpUntil([this] { return editor->FindDialog() != nullptr; }));
    EXPECT_TRUE(editor->FindDialog()->GetWindowStyle() & wxFR_REPLACEDIALOG);
    EXPECT_EQ(Script(), L"abc\nfind me\n"); // the keys typed nothing
}

TEST_F(Editor, ContextMenuStates) {
    auto states = [this] {
        std::unique_ptr<wxMenu> menu(dialog->BuildContextMenu());
        std::string s;
        for (int id : {ID_EDIT_UNDO, ID_EDIT_REDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE,
                       ID_EDIT_FIND, ID_EDIT_REPLACE, ID_EDIT_PLAY})
            s += menu->IsEnabled(id) ? '1' : '0';
        return s;
    };
    {
        std::unique_ptr<wxMenu> menu(dialog->BuildContextMenu());
        EXPECT_EQ(menu->GetLabel(ID_EDIT_UNDO), wxString(L"元に戻す"));
        EXPECT_EQ(menu->GetLabel(ID_EDIT_PLAY), wxString(L"再生"));
        EXPECT_EQ(menu->GetMenuItemCount(), 11u);
    }
    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    Pump(50);
    dialog->SetScript(L"text", true);
    EXPECT_EQ(states(), "00110111");
    editor->AppendText(" more");
    EXPECT_EQ(states().substr(0, 2), "10");
    editor->Undo();
    EXPECT_EQ(states().substr(0, 2), "01");
    editor->SelectAll();
    editor->Copy();
    Pump(50);
    EXPECT_EQ(states()[4], '1'); // something to paste now
    dialog->ToggleScriptKind();
    EXPECT_EQ(states()[7], '0'); // no playing from the cursor in a script of the language
    dialog->ToggleScriptKind();
    EXPECT_EQ(states()[7], '1');
}

TEST_F(Editor, CtrlSAsksWhetherToSave) {
    qorvpltest::ScriptedBoxes boxes("Yes\nNo\n");
    FocusEditor();
    Xdo({"key", "ctrl+s"});
    ASSERT_TRUE(qorvpltest::PumpUntil([&] { return boxes.Shown().size() == 1; }));
    Xdo({"key", "ctrl+s"});
    ASSERT_TRUE(qorvpltest::PumpUntil([&] { return boxes.Shown().size() == 2; }));
    EXPECT_EQ(boxes.Shown()[0], "question\tnone\tVyn Player\tスクリプトを保存しますか？");
    EXPECT_EQ(owner->calls, std::vector<std::string>{"save"});
    EXPECT_EQ(Script(), L"");
}

TEST_F(Editor, ADropOfThreePathsHandsTheOwnerTheFirst) {
    wxArrayString files;
    files.Add(wxString(L"/tmp/台本 1.txt"));
    files.Add("/tmp/b.qorv3");
    files.Add("/tmp/c.fis");
    auto *target = dynamic_cast<wxFileDropTarget *>(editor->GetDropTarget());
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->OnDropFiles(10, 10, files));
    EXPECT_EQ(owner->calls, std::vector<std::string>{"open /tmp/台本 1.txt"});
    // A long path is handed over whole.
    wxArrayString longPath;
    longPath.Add("/tmp/" + std::string(600, 'x'));
    EXPECT_TRUE(target->OnDropFiles(10, 10, longPath));
    EXPECT_EQ(owner->calls.back().size(), std::string("open /tmp/").size() + 600);
}

TEST_F(Editor, ResizeStopsAtItsLimitsEachOnItsOwn) {
    // Low enough on the screen for the pointer to travel the whole height upwards.
    const int left = dialog->GetPosition().x;
    dialog->Move(left, 540);
    ASSERT_TRUE(qorvpltest::PumpUntil([&] { return XPosition(dialog) == wxPoint(left, 540); }));
    Pump(100);
    const wxSize text = editor->GetSize();
    const wxSize window = dialog->GetSize();
    const wxPoint button = dialog->KindButton()->GetPosition();
    const wxRect frame = OnScreen(dialog);
    wxPoint pointer(frame.GetRight() - 5, frame.GetBottom() - 5);
    auto moveBy = [&](int dx, int dy) {
        pointer += wxPoint(dx, dy);
        qorvpltest::MovePointer(pointer.x, pointer.y);
        // GDK holds the last pointer motion back until another event comes (without a window
        // manager its frame clock does not run); a key press of Shift alone delivers it.
        Xdo({"key", "shift"});
    };
    moveBy(0, 0);
    Xdo({"mousedown", "1"});
    // The button goes up whatever fails below, so that no capture outlives the test.
    struct Release {
        ~Release() { Xdo({"mouseup", "1"}); }
    } release;
    // 22 pixels wide is refused, the height change still goes through.
    moveBy(-(text.x - 22), -40);
    ASSERT_TRUE(qorvpltest::PumpUntil([&] { return editor->GetSize().y == text.y - 40; }));
    EXPECT_EQ(editor->GetSize().x, text.x);
    EXPECT_EQ(dialog->GetSize(), wxSize(window.x, window.y - 40));
    EXPECT_EQ(dialog->KindButton()->GetPosition(), button - wxPoint(0, 40));
    // 21 pixels high is refused, the width change still goes through.
    const int height = text.y - 40;
    moveBy(-30, -(height - 21));
    ASSERT_TRUE(qorvpltest::PumpUntil([&] { return editor->GetSize().x == text.x - 30; }));
    EXPECT_EQ(editor->GetSize().y, height);
    EXPECT_EQ(dialog->FileNameLabel()->GetSize().x, text.x - 30);
    // 23 wide and 22 high are allowed.
    moveBy(-(text.x - 30 - 23), -(height - 22));
    ASSERT_TRUE(qorvpltest::PumpUntil([&] { return editor->GetSize() == wxSize(23, 22); }));
}

TEST_F(Editor, MovingTheEditorMovesTheOwner) {
    const int ownerWidth = table.At(SKIN_QORV_DIALOG).width;
    ASSERT_GT(ownerWidth, 0);
    const wxRect frame = OnScreen(dialog);
    // A point of the editor's own surface, away from its controls.
    const int fromX = frame.x + 150, fromY = frame.y + 12;
    Xdo({"mousemove", "--sync", std::to_string(fromX), std::to_string(fromY)});
    Xdo({"mousedown", "1"});
    Xdo({"mousemove", "--sync", std::to_string(fromX + 30), std::to_string(fromY + 20)});
    Xdo({"mousemove", "--sync", std::to_string(fromX + 60), std::to_string(fromY + 45)});
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(qorvpltest::PumpUntil(
        [&] { return XPosition(dialog) == wxPoint(frame.x + 60, frame.y + 45); }));
    ASSERT_TRUE(qorvpltest::PumpUntil([&] {
        return XPosition(owner->frame) == wxPoint(frame.x + 60 - ownerWidth, frame.y + 45);
    }));
    EXPECT_EQ(dialog->GetSize(), frame.GetSize()); // moved, not resized
}

TEST_F(Editor, JapaneseTextIsReadBackByOcr) {
    dialog->SetEditorFont(L"Arial", 28);
    dialog->SetScript(L"アキ：おはよう", true);
    Pump(300);
    editor->Refresh();
    editor->Update();
    Pump(300);
    qorvtest::TempDir dir;
    const std::string shot = dir.file("text.png");
    ASSERT_TRUE(qorvpltest::ScreenCrop(OnScreen(editor), shot));
    const qorvpltest::ToolResult ocr =
        qorvpltest::RunTool({"tesseract", shot, "-", "-l", "jpn", "--psm", "7"}, 60000);
    ASSERT_EQ(ocr.exitCode, 0);
    std::string compact;
    for (char c : ocr.out)
        if (c != ' ' && c != '\n')
            compact += c;
    EXPECT_NE(compact.find("おはよう"), std::string::npos) << ocr.out;
}

// The log window: the Shift-JIS log shown decoded, in the editor's control, read-only, the
// window titled with the file's path; a file that cannot be read leaves it as it was.
TEST(LogWindow, ShowsTheShiftJisLogDecodedAndReadOnly) {
    qorvtest::TempDir dir;
    // "スクリプト 12 行目" in Shift-JIS, then a lead byte with no trail byte.
    const std::string sjis = "[WARNING] \x83\x58\x83\x4e\x83\x8a\x83\x76\x83\x67 12 "
                             "\x8d\x73\x96\xda: light:ambient\n\x83";
    const std::string path = dir.write("VynPlayer.log", sjis);
    auto *window = new CLogDlg(nullptr);
    ASSERT_TRUE(window->ShowFile(qorvpltest::Wide(path)));
    Pump(200);
    const std::string shown = "[WARNING] スクリプト 12 行目: light:ambient\n";
    const std::string text = Utf8(window->Editor()->GetText().ToStdWstring());
    EXPECT_EQ(text.substr(0, shown.size()), shown);
    EXPECT_GT(text.size(), shown.size()) << "the stray byte is shown as a mark";
    EXPECT_TRUE(window->Editor()->GetReadOnly());
    window->Editor()->AppendText("typed");
    EXPECT_EQ(Utf8(window->Editor()->GetText().ToStdWstring()), text);
    EXPECT_EQ(Utf8(window->GetTitle().ToStdWstring()), path);
    EXPECT_FALSE(window->ShowFile(qorvpltest::Wide(dir.file("missing.log"))));
    EXPECT_EQ(Utf8(window->GetTitle().ToStdWstring()), path);
    window->Destroy();
    Pump(100);
}
