// The settings dialog in-process on a private Xvfb: the skin box from a skin folder, the font
// through scripted dialogs, the check boxes and the radio pair read at OK, and Cancel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "BinDir.h"
#include "QorvplTestHelpers.h"
#include "TempDir.h"
#include "WxTestSupport.h"
#include "qorvpl/core/SkinTable.h"
#include "qorvpl/ui/ConfigDlg.h"

using namespace qorvpl;
using qorvpltest::Pump;
using qorvpltest::PumpUntil;
using qorvpltest::ScriptedBoxes;
using qorvpltest::Wide;
using qorvpltest::Xdo;

namespace {

::testing::Environment *const g_wx =
    ::testing::AddGlobalTestEnvironment(new qorvpltest::WxEnvironment);

// Both paths keep the backslash and the lower-case "skin" prefix, although the folders in the
// temporary directory are made under "Skin/". The tests compare these strings exactly with what
// the dialog returns, so the spelling matters.
const wchar_t *const kDefault = L"skin\\Default(500x375)";
const wchar_t *const kSmall = L"skin\\Small(320x240)";

// The labels are compared with UTF-8 literals, Japanese ones among them, so the conversion is
// fixed to UTF-8 and does not depend on the locale.
std::string Label(wxWindow *window) {
    return window->GetLabel().ToStdString(wxConvUTF8);
}

//! A mouse click in the middle of a control, through the X server.
void ClickOn(wxWindow *window) {
    // Screen coordinates, because the X pointer is placed on the screen and not relative to a
    // parent window.
    const wxRect rect = window->GetScreenRect();
    qorvpltest::MovePointer(rect.x + rect.width / 2, rect.y + rect.height / 2);
    Xdo({"click", "1"});
    // The click arrives as an X event. Without running the event loop here, the caller would read
    // the control before the click was handled.
    Pump(150);
}

class SettingsDialog : public ::testing::Test {
protected:
    // Builds the skin folder that the box is filled from. A failed load stops the test in its
    // setup, before a dialog is constructed.
    void SetUp() override {
        // Two skins as shipped, a folder without skin.def and a plain file.
        for (const char *skin : {"Default(500x375)", "Small(320x240)"})
            m_dir.write(
                std::string("Skin/") + skin + "/skin.def",
                qorvtest::TempDir::read(qorvtest::BinDir() + "/Skin/" + skin + "/skin.def"));
        // This entry and the next must stay out of the skin box: a folder lacking skin.def, and a
        // file lying directly in the skin folder.
        m_dir.write("Skin/Broken/back.bmp", "not a skin");
        m_dir.write("Skin/notes.txt", "a file");
        // The tests hand the dialog no folder, so the load goes into the shared SkinTable instance
        // and has to come before the dialog is made.
        ASSERT_EQ(SkinTable::GetInstance().Load(kDefault, Wide(m_dir.path())), 1);
    }

    //! Runs the dialog: `actions` once it shows, then the button `end` (wxID_OK or
    //! wxID_CANCEL) clicked; the dialog's result.
    static int Run(CConfigDlg &dialog, const std::function<void()> &actions, int end) {
        // ShowModal blocks, so the script is queued first and runs from the modal event loop. The
        // dialog is captured by reference and outlives the call; the actions and the button id are
        // copied into the queued closure.
        dialog.CallAfter([&dialog, actions, end] {
            PumpUntil([&] { return dialog.IsShownOnScreen(); });
            Pump(200);
            actions();
            ClickOn(dialog.FindWindow(end));
            // A click the window manager did not deliver still ends the run.
            if (dialog.IsModal())
                dialog.EndModal(wxID_ABORT);
        });
        // Gives the id of the button that ended the dialog, or wxID_ABORT from the fallback above.
        // That value equals neither expected id, so a lost click fails the caller's comparison.
        return dialog.ShowModal();
    }

    qorvtest::TempDir m_dir;
};

TEST_F(SettingsDialog, TheSkinBoxListsTheFoldersWithASkinDefinition) {
    // The font height is in twips, twenty to a point: 160 is the 8 point Arial that the font test
    // reads from the labels.
    CConfigDlg dialog(nullptr, EditorFont{L"Arial", 160});
    dialog.SetSkinPath(kDefault);
    std::vector<std::string> items;
    std::string text;
    EXPECT_EQ(Run(
                  dialog,
                  [&] {
                      // The entries are copied out while the dialog is open, and the comparisons
                      // follow after it has closed.
                      for (unsigned int i = 0; i < dialog.SkinBox()->GetCount(); ++i)
                          items.push_back(dialog.SkinBox()->GetString(i).ToStdString());
                      text = dialog.SkinBox()->GetValue().ToStdString();
                  },
                  wxID_CANCEL),
              wxID_CANCEL);
    EXPECT_EQ(items, (std::vector<std::string>{"Default(500x375)", "Small(320x240)"}));
    // The box shows bare folder names while this list holds the full paths, in the same order.
    // Entry 1 in the box is therefore kSmall, which the next test relies on when it selects by
    // index.
    EXPECT_EQ(dialog.SkinFolders(), (std::vector<std::wstring>{kDefault, kSmall}));
    EXPECT_EQ(text, "Default(500x375)");
}

TEST_F(SettingsDialog, AChosenSkinIsTakenAtOkAndATypedNameIsNot) {
    CConfigDlg dialog(nullptr, EditorFont{L"Arial", 160});
    dialog.SetSkinPath(kDefault);
    // Typed, exactly as an entry is named, without picking the entry.
    std::string typed;
    EXPECT_EQ(Run(
                  dialog,
                  [&] {
                      ClickOn(dialog.SkinBox());
                      // Empties the field first, so that the typed name replaces the current one
                      // and is not added to it.
                      Xdo({"key", "ctrl+a", "BackSpace"});
                      Xdo({"type", "--delay", "20", "Small(320x240)"});
                      Pump(200);
                      typed = dialog.SkinBox()->GetValue().ToStdString();
                  },
                  wxID_OK),
              wxID_OK);
    // Shows that the keystrokes did arrive. Without this, an unchanged path below could just mean
    // that nothing was typed.
    EXPECT_EQ(typed, "Small(320x240)");
    // The text equals an entry's name, yet no entry was picked, so OK leaves the path as it was.
    EXPECT_EQ(dialog.GetSkinPath(), kDefault);
    EXPECT_EQ(dialog.GetSkinName(), L"Default(500x375)");

    // Picked from the list; Cancel keeps the old one, OK takes it.
    EXPECT_EQ(Run(
                  dialog, [&] { dialog.SkinBox()->SetSelection(1); }, wxID_CANCEL),
              wxID_CANCEL);
    EXPECT_EQ(dialog.GetSkinPath(), kDefault);
    EXPECT_EQ(Run(
                  dialog, [&] { dialog.SkinBox()->SetSelection(1); }, wxID_OK),
              wxID_OK);
    EXPECT_EQ(dialog.GetSkinPath(), kSmall);
    EXPECT_EQ(dialog.GetSkinName(), L"Small(320x240)");
}

TEST_F(SettingsDialog, TheFontShowsWholePointsKeepsTwipsAndCancelBringsTheOldFontBack) {
    // One line answers one opening of the font dialog, in order: face, points, then optional
    // styles. The three runs below click the font button once each and use the lines up in turn.
    ScriptedBoxes boxes("IPAGothic,10.5\nSans,14,bold,italic\n" + std::string(40, 'A') + ",9\n");
    CConfigDlg dialog(nullptr, EditorFont{L"Arial", 160});
    std::vector<std::string> labels;
    // Appends face and size as shown at that moment, so a run can record the labels before and
    // after the font button is clicked.
    const auto read = [&] {
        labels.push_back(Label(dialog.FaceLabel()) + " " + Label(dialog.SizeLabel()));
    };

    EXPECT_EQ(Run(
                  dialog,
                  [&] {
                      read();
                      ClickOn(dialog.FontButton());
                      read();
                  },
                  wxID_OK),
              wxID_OK);
    // 10.5 points are 210 twips. The label shows only the whole points, 10, while the committed
    // font below keeps all 210.
    EXPECT_EQ(labels, (std::vector<std::string>{"Arial 8", "IPAGothic 10"}));
    EXPECT_EQ(dialog.CommittedFont(), (EditorFont{L"IPAGothic", 210, false, false}));

    labels.clear();
    EditorFont during;
    EXPECT_EQ(Run(
                  dialog,
                  [&] {
                      read();
                      ClickOn(dialog.FontButton());
                      read();
                      // Must be read inside the run: Cancel puts the working font back, so the
                      // Sans font of 14 * 20 = 280 twips can't be seen afterwards.
                      during = dialog.WorkingFont();
                  },
                  wxID_CANCEL),
              wxID_CANCEL);
    EXPECT_EQ(labels, (std::vector<std::string>{"IPAGothic 10", "Sans 14"}));
    EXPECT_EQ(during, (EditorFont{L"Sans", 280, true, true}));
    EXPECT_EQ(dialog.WorkingFont(), (EditorFont{L"IPAGothic", 210, false, false}));
    EXPECT_EQ(dialog.CommittedFont(), (EditorFont{L"IPAGothic", 210, false, false}));

    // Opened again: the old font; a long face is cut to 31 characters.
    labels.clear();
    EXPECT_EQ(Run(
                  dialog,
                  [&] {
                      read();
                      ClickOn(dialog.FontButton());
                  },
                  wxID_OK),
              wxID_OK);
    EXPECT_EQ(labels, (std::vector<std::string>{"IPAGothic 10"}));
    // The 40 letters of the scripted face come back as 31, and 9 points become 180 twips.
    EXPECT_EQ(dialog.CommittedFont(), (EditorFont{std::wstring(31, L'A'), 180, false, false}));

    const std::vector<std::string> shown = boxes.Shown();
    // One record for each time the font dialog opened. The first two show that it starts from the
    // dialog's current font, with the half point that the label leaves out.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "font\tnone\t\tArial 8");
    EXPECT_EQ(shown[1], "font\tnone\t\tIPAGothic 10.5");
}

TEST_F(SettingsDialog, TheRadioPairAndTheTicksAreReadAtOkOnly) {
    // One row is one run: the starting value, the radio button to click, the button that ends the
    // dialog, and the archiveOutput expected afterwards.
    const struct {
        int start;
        wxWindowID click; // 0: none
        int end;
        int archiveOutput;
    } cases[] = {
        {0, 0, wxID_OK, 0},
        {0, ID_CONFIG_ALL_DATA, wxID_OK, 1},
        {1, 0, wxID_OK, 1},
        {1, ID_CONFIG_NO_DEFAULT, wxID_OK, 0},
        {0, ID_CONFIG_ALL_DATA, wxID_CANCEL, 0},
        {1, ID_CONFIG_NO_DEFAULT, wxID_CANCEL, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.click) + " " +
                     std::to_string(c.end));
        CConfigDlg dialog(nullptr, EditorFont{L"Arial", 160});
        dialog.archiveOutput = c.start;
        dialog.wordWrap = c.start;
        // The two ticks start opposite to each other, so mixing up the boxes would show in the
        // results.
        dialog.convert = 1 - c.start;
        bool noDefault = false, allData = false;
        EXPECT_EQ(Run(
                      dialog,
                      [&] {
                          noDefault = dialog.NoDefaultRadio()->GetValue();
                          allData = dialog.AllDataRadio()->GetValue();
                          if (c.click != 0) {
                              ClickOn(dialog.FindWindow(c.click));
                              // The ticks change with the same click.
                              ClickOn(dialog.WrapBox());
                              ClickOn(dialog.ConvertBox());
                          }
                      },
                      c.end),
                  c.end);
        EXPECT_EQ(noDefault, c.start == 0);
        EXPECT_EQ(allData, c.start == 1);
        EXPECT_EQ(dialog.archiveOutput, c.archiveOutput);
        // The ticks flip only if they were clicked and OK ended the run. From start 0 with OK,
        // wordWrap goes 0 to 1 and convert 1 to 0; with Cancel they stay 0 and 1.
        const bool changed = c.click != 0 && c.end == wxID_OK;
        EXPECT_EQ(dialog.wordWrap, changed ? 1 - c.start : c.start);
        EXPECT_EQ(dialog.convert, changed ? c.start : 1 - c.start);
        // Opened again, the controls show the values, whatever the last run clicked.
        EXPECT_EQ(Run(
                      dialog,
                      [&] {
                          allData = dialog.AllDataRadio()->GetValue();
                          noDefault = dialog.NoDefaultRadio()->GetValue();
                      },
                      wxID_CANCEL),
                  wxID_CANCEL);
        // For the row {0, ID_CONFIG_ALL_DATA, wxID_CANCEL, 0} the second opening must show the
        // no-default button again, although the other one was clicked before Cancel.
        EXPECT_EQ(allData, c.archiveOutput == 1);
        EXPECT_EQ(noDefault, c.archiveOutput == 0);
    }
}

TEST_F(SettingsDialog, EveryTextComesFromTheMessageTable) {
    CConfigDlg dialog(nullptr, EditorFont{L"Arial", 160});
    std::vector<std::string> texts, groups;
    Run(
        dialog,
        [&] {
            texts = {dialog.GetTitle().ToStdString(wxConvUTF8),
                     Label(dialog.FontButton()),
                     Label(dialog.WrapBox()),
                     Label(dialog.ConvertBox()),
                     Label(dialog.NoDefaultRadio()),
                     Label(dialog.AllDataRadio()),
                     Label(dialog.FindWindow(wxID_OK)),
                     Label(dialog.FindWindow(wxID_CANCEL)),
                     Label(dialog.FindWindow(ID_CONFIG_SKIN_NOTE))};
            // The group boxes are told apart from the other children by their type and collected
            // in child order, so the expected list below depends on that order as well as on the
            // texts.
            for (wxWindow *child : dialog.GetChildren())
                if (dynamic_cast<wxStaticBox *>(child) != nullptr)
                    groups.push_back(Label(child));
        },
        wxID_CANCEL);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "設定", "フォント", "右端で折り返す",
                         "QORV言語仕様Vesion2.0を簡易コンバータで3.0に変換して再生する",
                         "デフォルトデータを含めない", "すべてのデータを含める", "OK", "キャンセル",
                         "※スキン選択はプレイヤー再起動後に適用されます。"}));
    EXPECT_EQ(groups, (std::vector<std::string>{"エディタ", "スキン", "QORV", "BOM出力"}));
}

} // namespace
