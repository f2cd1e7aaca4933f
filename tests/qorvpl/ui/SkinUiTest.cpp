// The skinned controls on the program's Default skin, in a harness frame on a private Xvfb:
// what each control shows is read back from the screen and compared with the skin's own
// pictures, and the pointer is moved and clicked by xdotool.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "BinDir.h"
#include "TempDir.h"
#include "WxTestSupport.h"
#include "frontend/core/Exception.h"
#include "qorvpl/core/SkinTable.h"
#include "qorvpl/ui/Mode.h"
#include "frontend/ui/QorvButton.h"
#include "frontend/ui/SkinEvents.h"
#include "frontend/ui/SldBack.h"
#include "qorvpl/ui/Title.h"

using namespace qorvpl;
using qorvpltest::Pump;
using qorvpltest::Xdo;

namespace {

::testing::Environment *const g_wx =
    ::testing::AddGlobalTestEnvironment(new qorvpltest::WxEnvironment);

// Skin paths are wide strings, while the command-line tools and the screen comparison take narrow
// ones.
std::string Utf8(const std::wstring &text) {
    return std::string(wxString(text).utf8_str());
}

// The main window's background, painted whole.
class BackgroundPanel : public wxWindow {
public:
    // The window takes the picture's size and sits at the parent's origin, so a skin coordinate is
    // also a coordinate in this panel.
    BackgroundPanel(wxWindow *parent, const wxImage &image)
        : wxWindow(parent, wxID_ANY, wxPoint(0, 0), image.GetSize()), m_bitmap(image, 24) {
        // Tells wxWidgets that the paint handler covers the whole area, so the background is not
        // erased before it.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent &) {
            wxPaintDC dc(this);
            dc.DrawBitmap(m_bitmap, 0, 0, false);
        });
    }

private:
    wxBitmap m_bitmap;
};

// A frame with every skinned control of the main window at its skin place on the background,
// the editor's buttons and mode indicator on a white panel to its right, and a text field to
// take the focus away from them.
class SkinHarness : public wxFrame {
public:
    // Builds the whole window from the table, which must already be loaded. Checks in here are
    // EXPECT and not ASSERT, because ASSERT returns from the function and can't be used in a
    // constructor.
    explicit SkinHarness(SkinTable &table)
        : wxFrame(nullptr, wxID_ANY, "SkinHarness", wxPoint(0, 0), wxSize(100, 100),
                  wxBORDER_NONE) {
        // A reference into the caller's table: the width and height set below are written back to
        // the entry and then used to lay out the frame.
        SkinImage &back = table.At(SKIN_QORV_DIALOG);
        EXPECT_TRUE(LoadSkinPicture(back.image, background));
        back.width = background.GetWidth();
        back.height = background.GetHeight();
        const SkinImage &edit = table.At(SKIN_EDIT_DIALOG);
        // Background and editor stand side by side. The 30 extra pixels at the bottom hold the 28
        // pixel high text field.
        SetClientSize(back.width + edit.width, std::max(back.height, edit.height) + 30);
        panel = new BackgroundPanel(this, background);
        editor =
            new wxWindow(this, wxID_ANY, wxPoint(back.width, 0), wxSize(edit.width, edit.height));
        editor->SetBackgroundColour(*wxWHITE);
        // Relies on the order of the enumeration: the button entries are contiguous, and those
        // from SKIN_CHANGE_BUTTON on belong to the editor.
        for (int entry = SKIN_START_BUTTON; entry <= SKIN_QUESTION_BUTTON; ++entry) {
            SkinImage &skin = table.At(static_cast<E_SKIN_ENTRY>(entry));
            const bool onEditor = entry >= SKIN_CHANGE_BUTTON;
            // The id is 100 plus the entry, which keeps the buttons apart from one another in the
            // recorded notices.
            auto *button =
                new CQorvButton(onEditor ? editor : panel, 100 + entry, wxPoint(skin.x, skin.y));
            EXPECT_TRUE(button->LoadSkinImage(skin.image)) << SkinTable::KeyName(entry);
            button->SetToggle(skin.kind == 2);
            // Only buttons on the panel get a piece of the background to draw beneath them; the
            // editor's stand on plain white.
            if (!onEditor)
                button->SetBackdrop(background);
            buttons[entry] = button;
        }
        // The ids 201 and 202 of the sliders turn up again in the notices that the slider test
        // expects, so they can't be changed here alone.
        progress = new CPrgSlider(panel, 201);
        progress->LoadSkinImages(table.At(SKIN_PROGRESS_BACK), table.At(SKIN_PROGRESS_SWITCH));
        progress->SetBackdrop(background);
        volume = new CVolSlider(panel, 202);
        volume->LoadSkinImages(table.At(SKIN_VOL_BACK), table.At(SKIN_VOL_SWITCH));
        volume->SetBackdrop(background);
        title = new CTitle(panel, 203);
        title->LoadSkinImage(table.At(SKIN_TITLE_IMAGE));
        title->SetBackdrop(background);
        mode = new CMode(editor, 204);
        mode->LoadSkinImages(table.At(SKIN_CHANGE_MODE));
        elsewhere = new wxTextCtrl(this, wxID_ANY, "", wxPoint(0, back.height), wxSize(80, 28));
        // Makes a handler that writes the event as "what id value", for example "pressed 201 100".
        // The text is kept as a pointer, so it must outlive the frame, as the string literals
        // below do.
        auto record = [this](const char *what) {
            return [this, what](wxCommandEvent &event) {
                notices.push_back(std::string(what) + " " + std::to_string(event.GetId()) + " " +
                                  std::to_string(event.GetInt()));
            };
        };
        // The handlers sit on the parents because command events travel up from the control. Panel
        // and editor are siblings, so a button click needs a handler on both.
        panel->Bind(QORV_EVT_PROGRESS_PRESSED, record("pressed"));
        panel->Bind(QORV_EVT_PROGRESS_RELEASED, record("released"));
        panel->Bind(QORV_EVT_VOLUME_SET, record("volume"));
        panel->Bind(wxEVT_BUTTON, record("click"));
        editor->Bind(wxEVT_BUTTON, record("click"));
    }

    wxImage background;
    // The windows are children of the frame, directly or through panel and editor. wxWidgets
    // deletes them along with it, so these pointers hold only while the frame lives.
    wxWindow *panel = nullptr;
    wxWindow *editor = nullptr;
    // Keyed by skin entry, so that a test can look up the picture and place belonging to a button.
    std::map<int, CQorvButton *> buttons;
    CPrgSlider *progress = nullptr;
    CVolSlider *volume = nullptr;
    CTitle *title = nullptr;
    CMode *mode = nullptr;
    wxTextCtrl *elsewhere = nullptr;
    // Notices in order of arrival. They pile up during a test until it clears them.
    std::vector<std::string> notices;
};

class SkinUi : public ::testing::Test {
protected:
    // Brings the harness to a known state: loaded, on screen, with the pointer off the controls
    // and the focus in the text field. The tests expect buttons to look normal at the start, which
    // hover or focus would spoil.
    void SetUp() override {
        ASSERT_EQ(table.Load(L"Skin/Default(500x375)", wxString(qorvtest::BinDir()).ToStdWstring()),
                  1);
        frame = new SkinHarness(table);
        frame->Show();
        ASSERT_TRUE(qorvpltest::PumpUntil([this] { return frame->IsShownOnScreen(); }));
        Pump(200);
        // xdotool addresses the window by its X id, so the frame is looked up by title once it is
        // on screen; 0 counts as not found.
        const unsigned long id = qorvpltest::FindWindowByTitle("SkinHarness");
        ASSERT_NE(id, 0u);
        windowId = std::to_string(id);
        Xdo({"windowfocus", "--sync", windowId});
        PointerAway();
        FocusElsewhere();
    }
    void TearDown() override {
        // Destroy on a frame only marks it for deletion, which happens when the event loop runs.
        // Pumping here removes it before the next test looks for a window of the same title.
        frame->Destroy();
        Pump(50);
    }

    // The pointer outside the harness; each time to another spot, since a synchronous move
    // waits until the pointer has moved.
    void PointerAway() {
        // Static, because a new fixture object is made for each test: the spots go 1200, 1210,
        // 1200 and so on across tests too.
        static int turn = 0;
        const std::string spot = std::to_string(1200 + 10 * (turn++ % 2));
        Xdo({"mousemove", "--sync", spot, spot});
    }
    void FocusElsewhere() {
        frame->elsewhere->SetFocus();
        // The focus change passes through the X server, so it has to be waited for before a button
        // is expected to look unfocused.
        qorvpltest::PumpUntil([this] { return frame->elsewhere->HasFocus(); });
    }
    // Screen rectangle of a window's client area.
    static wxRect OnScreen(wxWindow *window) {
        return wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
    }
    // Gives the x of the centre for axis 0 and the y otherwise, as text ready for an xdotool
    // argument.
    static std::string Centre(wxWindow *window, int axis) {
        const wxRect r = OnScreen(window);
        return std::to_string(axis == 0 ? r.x + r.width / 2 : r.y + r.height / 2);
    }
    // Pixels of the button that differ from the expected picture of a state: that slice of the
    // button's strip.
    long ShowsState(int entry, int state) {
        // The strip holds the state pictures one below another, so state n begins n *
        // StateHeight() pixels down: with a height of 20, state 2 starts at 40. The entry must be
        // one of the harness's buttons, since operator[] would insert a null pointer for another
        // key.
        const CQorvButton *button = frame->buttons[entry];
        return qorvpltest::ScreenDiffers(OnScreen(frame->buttons[entry]),
                                         Utf8(table.At(static_cast<E_SKIN_ENTRY>(entry)).image),
                                         state * button->StateHeight(), dir.file("shot.png"));
    }

    SkinTable table;
    // Released through Destroy in TearDown and not by delete, as wxWidgets requires for a window
    // that may still have events waiting.
    SkinHarness *frame = nullptr;
    std::string windowId;
    qorvtest::TempDir dir;
};

} // namespace

TEST_F(SkinUi, ButtonsAreOneStatePictureHigh) {
    for (const auto &[entry, button] : frame->buttons) {
        const SkinImage &skin = table.At(static_cast<E_SKIN_ENTRY>(entry));
        wxImage strip;
        ASSERT_TRUE(LoadSkinPicture(skin.image, strip));
        // A strip holds five states, so a strip 100 pixels high makes a button of height 20.
        EXPECT_EQ(button->GetSize(), wxSize(strip.GetWidth(), strip.GetHeight() / 5))
            << SkinTable::KeyName(entry);
        EXPECT_EQ(button->GetPosition(), wxPoint(skin.x, skin.y)) << SkinTable::KeyName(entry);
    }
}

TEST_F(SkinUi, EveryButtonShowsEachStatePicture) {
    // Takes one button at a time through its states and ends with it enabled, switched off and
    // unfocused, so that the next one starts from the same conditions.
    for (const auto &[entry, button] : frame->buttons) {
        SCOPED_TRACE(SkinTable::KeyName(entry));
        EXPECT_EQ(ShowsState(entry, BUTTON_NORMAL), 0) << "normal";

        Xdo({"mousemove", "--sync", Centre(button, 0), Centre(button, 1)});
        EXPECT_EQ(ShowsState(entry, BUTTON_HOVER), 0) << "mouse over";

        // Press and release are sent apart, because the pressed picture can only be seen between
        // them. The release over the button completes the click.
        Xdo({"mousedown", "1"});
        EXPECT_EQ(ShowsState(entry, BUTTON_PRESSED), 0) << "held down";
        Xdo({"mouseup", "1"});
        // Without moving away, the hover picture would cover the state that is checked next.
        PointerAway();
        if (button->IsToggle()) {
            // The first click also gave the toggle the focus, yet the pressed picture is expected:
            // being on shows ahead of being focused. The second click switches it off, and the
            // focus picture can appear.
            EXPECT_TRUE(button->IsOn());
            // A toggle that is on looks pressed, and normal while held down.
            EXPECT_EQ(ShowsState(entry, BUTTON_PRESSED), 0) << "toggled on";
            Xdo({"mousemove", "--sync", Centre(button, 0), Centre(button, 1)});
            Xdo({"mousedown", "1"});
            EXPECT_EQ(ShowsState(entry, BUTTON_NORMAL), 0) << "on and held down";
            Xdo({"mouseup", "1"});
            PointerAway();
            EXPECT_FALSE(button->IsOn());
        }
        // The click left the focus on the button.
        EXPECT_TRUE(button->HasFocus());
        EXPECT_EQ(ShowsState(entry, BUTTON_FOCUSED), 0) << "focused";

        button->Enable(false);
        EXPECT_EQ(ShowsState(entry, BUTTON_DISABLED), 0) << "disabled";
        // Enabling comes before the focus is moved, and both are needed before the normal picture
        // can be expected again.
        button->Enable(true);
        FocusElsewhere();
        EXPECT_EQ(ShowsState(entry, BUTTON_NORMAL), 0) << "normal again";
    }
    // Every click reached the parent once, toggles twice.
    int clicks = 0;
    // Counts the notices that begin with "click "; the comparison adds 1 or 0.
    for (const std::string &notice : frame->notices)
        clicks += notice.rfind("click ", 0) == 0;
    // One click for each of the 11 buttons, and a second one for the 3 toggles that are switched
    // off again.
    EXPECT_EQ(clicks, 11 + 3);
}

TEST_F(SkinUi, PureBlueOfThumbsTitleAndModeShowsWhatLiesBeneath) {
    // One control together with the pictures that should be seen in its rectangle, lowest layer
    // first. Places are in the parent's coordinates, as the skin gives them.
    struct Part {
        wxWindow *window;
        std::vector<std::pair<std::wstring, wxPoint>> layers; // images at parent places
        bool onBackground;                                    // else on the white editor
    };
    const SkinImage &track = table.At(SKIN_PROGRESS_BACK);
    const SkinImage &thumb = table.At(SKIN_PROGRESS_SWITCH);
    const SkinImage &vtrack = table.At(SKIN_VOL_BACK);
    const SkinImage &vthumb = table.At(SKIN_VOL_SWITCH);
    const SkinImage &title = table.At(SKIN_TITLE_IMAGE);
    const SkinImage &mode = table.At(SKIN_CHANGE_MODE);
    // Puts the progress thumb halfway, well over the track, so that the track has to show through
    // the thumb's blue pixels.
    frame->progress->SetPos(50, true);
    // The volume thumb is expected at its own skin place, as no position was set for it. The mode
    // indicator is expected to show its second picture.
    const Part parts[] = {
        {frame->progress,
         {{track.image, wxPoint(track.x, track.y)},
          {thumb.image, wxPoint(frame->progress->ThumbX(), thumb.y)}},
         true},
        {frame->volume,
         {{vtrack.image, wxPoint(vtrack.x, vtrack.y)}, {vthumb.image, wxPoint(vthumb.x, vthumb.y)}},
         true},
        {frame->title, {{title.image, wxPoint(title.x, title.y)}}, true},
        {frame->mode, {{mode.image2, wxPoint(mode.x, mode.y)}}, false},
    };
    // The thumb can move by the track's width less its own. With a track of 200 and a thumb of 20
    // that is 180, so position 50 puts it 90 pixels right of its skin x.
    EXPECT_EQ(frame->progress->ThumbX(), thumb.x + (track.width - thumb.width) / 2);
    int index = 0;
    for (const Part &part : parts) {
        // Relative to the parent, like the layer places, so it serves both for cropping the
        // background and for working out the offsets.
        const wxRect rect = part.window->GetRect();
        // ImageMagick builds the expected picture: the background's slice, then each layer
        // with pure blue made transparent.
        const std::string size = std::to_string(rect.width) + "x" + std::to_string(rect.height);
        std::vector<std::string> argv{"convert"};
        if (part.onBackground)
            argv.insert(argv.end(),
                        {Utf8(table.At(SKIN_QORV_DIALOG).image), "-crop",
                         size + "+" + std::to_string(rect.x) + "+" + std::to_string(rect.y),
                         "+repage"});
        else
            argv.insert(argv.end(), {"-size", size, "xc:white"});
        // Offsets are counted from the control's own corner: a layer at x 120 in a control at x
        // 100 is placed at +20.
        for (const auto &[image, at] : part.layers) {
            argv.insert(argv.end(),
                        {"(", Utf8(image), "-transparent", "#0000FF", ")", "-geometry",
                         "+" + std::to_string(at.x - rect.x) + "+" + std::to_string(at.y - rect.y),
                         "-composite"});
        }
        // Numbered so that the parts don't overwrite one another's expected picture. The index has
        // already moved on when the failure message is written, hence the index - 1 there.
        const std::string expected = dir.file("expected-" + std::to_string(index++) + ".png");
        argv.push_back(expected);
        ASSERT_EQ(qorvpltest::RunTool(argv).exitCode, 0);
        EXPECT_EQ(qorvpltest::ScreenDiffers(OnScreen(part.window), expected, dir.file("shot.png")),
                  0)
            << "part " << index - 1;
    }
    // The thumbs do have pure-blue pixels, so the check above saw the track through them.
    wxImage knob;
    ASSERT_TRUE(LoadSkinPicture(thumb.image, knob));
    // The corner pixel stands for the thumb's blue: no red and full blue.
    EXPECT_EQ(knob.GetRed(0, 0), 0);
    EXPECT_EQ(knob.GetBlue(0, 0), 255);
}

TEST_F(SkinUi, ClicksAtTheFarEndsOfTheSliders) {
    const wxRect progress = OnScreen(frame->progress);
    const std::string y = std::to_string(progress.y + progress.height / 2);
    // The last pixel inside the slider; x + width would already lie outside and the click would
    // miss it.
    Xdo({"mousemove", "--sync", std::to_string(progress.x + progress.width - 1), y});
    Xdo({"click", "1"});
    EXPECT_EQ(frame->progress->GetPos(), 100);
    Xdo({"mousemove", "--sync", std::to_string(progress.x), y});
    Xdo({"click", "1"});
    EXPECT_EQ(frame->progress->GetPos(), 0);
    // At position 0 the thumb stands exactly where the layout says its travel begins.
    EXPECT_EQ(frame->progress->ThumbX(), frame->progress->GetSliderLayout().travelStart);
    // A click on the progress slider gives two notices, one for the press and one for the release,
    // both with the new position.
    EXPECT_EQ(frame->notices, (std::vector<std::string>{"pressed 201 100", "released 201 100",
                                                        "pressed 201 0", "released 201 0"}));
    // Drops the progress notices, so that the volume list below can be compared as a whole.
    frame->notices.clear();

    // The volume slider tells every setting, the same position again included.
    const wxRect volume = OnScreen(frame->volume);
    const std::string vy = std::to_string(volume.y + volume.height / 2);
    Xdo({"mousemove", "--sync", std::to_string(volume.x + volume.width - 1), vy});
    Xdo({"click", "1"});
    EXPECT_EQ(frame->volume->GetPos(), 100);
    frame->volume->SetPos(100, true);
    // 250 is beyond the range and is held at 100. Together with the click and the repeated 100
    // this makes three equal notices.
    frame->volume->SetPos(250, true);
    EXPECT_EQ(frame->volume->GetPos(), 100);
    EXPECT_EQ(frame->notices,
              (std::vector<std::string>{"volume 202 100", "volume 202 100", "volume 202 100"}));
}

TEST_F(SkinUi, TheThumbIsAWindowOnTopThatDragsByItself) {
    CPrgSlider *slider = frame->progress;
    CSldPoint *thumb = slider->Thumb();
    const SkinImage &track = table.At(SKIN_PROGRESS_BACK);
    const SkinImage &knob = table.At(SKIN_PROGRESS_SWITCH);
    // Track and thumb are windows of their own beside the slider, at their skin places.
    EXPECT_EQ(slider->Track()->GetParent(), frame->panel);
    EXPECT_EQ(thumb->GetParent(), frame->panel);
    EXPECT_EQ(slider->Track()->GetRect(), wxRect(track.x, track.y, track.width, track.height));
    EXPECT_EQ(thumb->GetSize(), wxSize(knob.width, knob.height));
    // A position other than either end, so that a drag that wrongly changed it would show up in
    // the check after the drop.
    slider->SetPos(30, true);
    const int startX = slider->ThumbX();
    ASSERT_EQ(thumb->GetPosition(), wxPoint(startX, knob.y));

    // A press on the thumb reaches the thumb, not the slider beneath: no notice, no position.
    const wxRect grip = OnScreen(thumb);
    const int y = grip.y + grip.height / 2;
    Xdo({"mousemove", "--sync", std::to_string(grip.x + grip.width / 2), std::to_string(y)});
    Xdo({"mousedown", "1"});
    // An ASSERT, as the moves that follow mean nothing unless the thumb is held.
    ASSERT_TRUE(qorvpltest::PumpUntil([&] { return thumb->IsHeld(); }));
    // It follows the pointer, centred on it...
    const int panelX = frame->panel->ClientToScreen(wxPoint(0, 0)).x;
    // The thumb centres itself on the pointer, so half its width is added. From startX 60 with a
    // width of 20 the pointer goes to 90, and the left edge should land on 80.
    const int to = startX + 20 + knob.width / 2;
    Xdo({"mousemove", "--sync", std::to_string(panelX + to), std::to_string(y)});
    EXPECT_TRUE(qorvpltest::PumpUntil([&] { return slider->ThumbX() == startX + 20; }))
        << slider->ThumbX();
    // ...within the slider's rectangle at both ends, its y unchanged.
    Xdo({"mousemove", "--sync", std::to_string(panelX + slider->GetSliderLayout().rect.right + 40),
         std::to_string(y)});
    EXPECT_TRUE(qorvpltest::PumpUntil([&] {
        return slider->ThumbX() == slider->GetSliderLayout().rect.right - knob.width;
    })) << slider->ThumbX();
    // The harness stands at the left of the screen, so 40 pixels past the left end could be
    // negative; the pointer is then kept at 0.
    Xdo({"mousemove", "--sync",
         std::to_string(std::max(0, panelX + slider->GetSliderLayout().rect.left - 40)), std::to_string(y)});
    EXPECT_TRUE(qorvpltest::PumpUntil([&] {
        return slider->ThumbX() == slider->GetSliderLayout().rect.left;
    })) << slider->ThumbX();
    EXPECT_EQ(thumb->GetPosition().y, knob.y);
    // Back to the first target before letting go, so that the drop is checked at a place that is
    // neither an end nor the start.
    Xdo({"mousemove", "--sync", std::to_string(panelX + to), std::to_string(y)});
    Xdo({"mouseup", "1"});
    EXPECT_TRUE(qorvpltest::PumpUntil([&] { return !thumb->IsHeld(); }));
    const int dropped = slider->ThumbX();
    EXPECT_EQ(dropped, startX + 20);
    // The position stays, and the parent heard nothing.
    EXPECT_EQ(slider->GetPos(), 30);
    EXPECT_FALSE(slider->IsDragging());
    // The message is built only when the check fails, and then the list has a first element to
    // show.
    EXPECT_TRUE(frame->notices.empty()) << frame->notices.front();

    // On screen the thumb stands at its new place over the track, pure blue showing the track.
    const wxRect rect = thumb->GetRect();
    const std::string size = std::to_string(rect.width) + "x" + std::to_string(rect.height);
    const std::string expected = dir.file("dragged.png");
    // Background, track and thumb are stacked as in the picture test above, cut to the thumb's
    // rectangle. The track usually begins left of the thumb, which gives an offset such as "+-80";
    // ImageMagick accepts that form. The thumb fills the cut-out, so it goes to +0+0.
    ASSERT_EQ(qorvpltest::RunTool(
                  {"convert",
                   Utf8(table.At(SKIN_QORV_DIALOG).image),
                   "-crop",
                   size + "+" + std::to_string(rect.x) + "+" + std::to_string(rect.y),
                   "+repage",
                   "(",
                   Utf8(track.image),
                   "-transparent",
                   "#0000FF",
                   ")",
                   "-geometry",
                   "+" + std::to_string(track.x - rect.x) + "+" + std::to_string(track.y - rect.y),
                   "-composite",
                   "(",
                   Utf8(knob.image),
                   "-transparent",
                   "#0000FF",
                   ")",
                   "-geometry",
                   "+0+0",
                   "-composite",
                   expected})
                  .exitCode,
              0);
    EXPECT_EQ(qorvpltest::ScreenDiffers(OnScreen(thumb), expected, dir.file("shot.png")), 0);

    // Disabling the slider disables its parts.
    slider->Enable(false);
    EXPECT_FALSE(slider->Track()->IsEnabled());
    EXPECT_FALSE(thumb->IsEnabled());
    slider->Enable(true);
    EXPECT_TRUE(thumb->IsEnabled());
}

TEST_F(SkinUi, ATrackOrThumbPictureThatCannotBeReadNamesItsModule) {
    SkinImage track = table.At(SKIN_PROGRESS_BACK);
    SkinImage knob = table.At(SKIN_PROGRESS_SWITCH);
    // The first round breaks the track's picture, the second the thumb's. Both work on fresh
    // copies, so just one picture is unreadable in a round.
    for (int broken = 0; broken < 2; ++broken) {
        SkinImage t = track, k = knob;
        (broken == 0 ? t : k).image = L"/nonexistent/part.bmp";
        // On the stack, so it is destroyed at the end of the round, before its parent panel; a
        // wxWindow must not be deleted a second time by its parent.
        CPrgSlider slider(frame->panel, 300);
        try {
            slider.LoadSkinImages(t, k);
            // Reached only if loading did not throw, which would otherwise let the test pass
            // without checking anything.
            ADD_FAILURE() << "no exception";
        } catch (const Exception &e) {
            // An ASSERT, because front() on an empty trail is undefined.
            ASSERT_FALSE(e.Trail().empty());
            EXPECT_EQ(std::wstring(e.Trail().front().sourceFile),
                      broken == 0 ? L"SldLine" : L"SldPoint");
            // The message quotes the path as it was given in the skin entry and is the same for
            // both parts, so only the trail tells which one failed.
            EXPECT_EQ(e.Message(), L"It failed in loading [/nonexistent/part.bmp].");
        }
    }
}
