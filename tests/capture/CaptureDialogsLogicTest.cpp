// The capture dialogs without a toolkit: the settings dialog's form filled from and read into
// the capture object, the folder choice through the installed dialogs, and the texts by
// language. Nothing here needs a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ExecutionFolder.h"
#include "QorvDialogs.h"
#include "TempDir.h"
#include "capture/CToWMV.h"
#include "foundation/ConfigData.h"
#include "foundation/HeadlessDialogs.h"
#include "platform/Folders.h"

using qorv::CaptureSettingsForm;
using qorv::CaptureText;
using qorv::CToWMV;

namespace {

// The two configurations differ only in their Language value. StoreIn writes one of them as
// VynConfig.xml; the fixture begins with the Japanese one, and a test that expects English texts
// builds a second StoreIn with this one.
const char *const kEnglish = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>"
                             "<Item name=\"Language\" type=\"char\">English</Item>"
                             "</VynCoreConfig>\n";
const char *const kJapanese = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>"
                              "<Item name=\"Language\" type=\"char\">Japanese</Item>"
                              "</VynCoreConfig>\n";

// Each char becomes one wchar_t by itself, so this is right for ASCII alone: a two-byte UTF-8
// letter would come out as two wrong characters. It is used here on temporary paths.
std::wstring Wide(const std::string &ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

//! An environment variable set for the object's life.
class ScopedEnv {
public:
    // The pointer `name` is kept, not its characters, so it must outlive the object; the callers
    // pass literals. The old value is copied into a string before setenv, because setenv may
    // invalidate what getenv returned.
    ScopedEnv(const char *name, const std::string &value) : name_(name) {
        const char *old = std::getenv(name);
        // Keeps "was not set" apart from "was set to an empty value": the destructor unsets the
        // variable in the first case and puts the empty value back in the second.
        had_ = old != nullptr;
        if (had_)
            saved_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, saved_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char *name_;
    bool had_ = false;
    std::string saved_;
};

//! A configuration store read from a private execution folder with `config` as VynConfig.xml.
class StoreIn {
public:
    // The order matters: the file must be there before the execution folder points at it, and the
    // configuration instance is dropped last, so that the next use reads this file and not values
    // loaded earlier.
    explicit StoreIn(const char *config) {
        dir_.write("VynConfig.xml", config);
        execution_.reset(new qorvtest::ExecutionFolder(dir_.path()));
        qorv::ConfigData::DeleteInstance();
    }
    // The folder override ends first and the instance is dropped after it, so values read from
    // this private folder do not reach whatever asks for the configuration next.
    ~StoreIn() {
        execution_.reset();
        qorv::ConfigData::DeleteInstance();
    }

private:
    // Declared before execution_, so it is destroyed after it: the folder still exists while the
    // override that names it is being taken back.
    qorvtest::TempDir dir_;
    std::unique_ptr<qorvtest::ExecutionFolder> execution_;
};

//! Every setting the dialog can change, for comparing before and after.
struct Settings {
    qorv::uINT32 sizeIndex, samplesPerSec, bitsPerSample, channels, profileIndex;
    std::int32_t frameDuration, quality;
    bool autoMixer;
    std::wstring work, output;
    std::vector<std::uint8_t> audioType, videoType;

    // A snapshot: the folders and the bytes of both media formats are copied, so later changes to
    // the capture object leave it as it was. Comparing two snapshots tells whether a run through
    // the dialog changed anything.
    explicit Settings(CToWMV &c)
        : sizeIndex(c.m_SizeIndex), samplesPerSec(c.m_SamplesPerSec),
          bitsPerSample(c.m_BitsPerSample), channels(c.m_Channels), profileIndex(c.m_ProfileIndex),
          frameDuration(c.m_FrameDuration), quality(c.m_Quality), autoMixer(c.m_AutoMixer),
          work(c.m_WorkFolder), output(c.m_OutputFolder) {
        qorv::WM_MEDIA_TYPE *audio = nullptr;
        qorv::WM_MEDIA_TYPE *video = nullptr;
        c.GetInputMediaType(qorv::MEDIATYPE_Audio, &audio);
        c.GetInputMediaType(qorv::MEDIATYPE_Video, &video);
        // The format blocks are compared byte by byte. A media type that was rebuilt differently
        // is noticed even when the plain members beside it are equal.
        audioType.assign(audio->pbFormat, audio->pbFormat + audio->cbFormat);
        videoType.assign(video->pbFormat, video->pbFormat + video->cbFormat);
    }
    bool operator==(const Settings &o) const {
        return sizeIndex == o.sizeIndex && samplesPerSec == o.samplesPerSec &&
               bitsPerSample == o.bitsPerSample && channels == o.channels &&
               profileIndex == o.profileIndex && frameDuration == o.frameDuration &&
               quality == o.quality && autoMixer == o.autoMixer && work == o.work &&
               output == o.output && audioType == o.audioType && videoType == o.videoType;
    }
};

//! What a user does with a radio button: it becomes the one checked button of its group.
void Click(CaptureSettingsForm &form, int id) {
    // One row for each radio group: frame size, frame rate, quality, sample rate, sample size,
    // channels. The quality ids are not consecutive (1006, 1019, 1020), so the groups are listed
    // and not computed. An id in no row, such as the check box 1018, does nothing in Click.
    static const std::vector<std::vector<int>> groups = {{1000, 1001, 1002}, {1003, 1004, 1005},
                                                         {1006, 1019, 1020}, {1007, 1008, 1009},
                                                         {1010, 1011},       {1012, 1013}};
    for (const std::vector<int> &group : groups)
        for (int member : group)
            if (member == id)
                for (int other : group)
                    form.SetChecked(other, other == id);
}

// The reference points into the media type that GetInputMediaType hands out and nothing is copied,
// so read it at once and do not hold it across a change of the settings.
const qorv::WAVEFORMATEX &Wave(CToWMV &capture) {
    qorv::WM_MEDIA_TYPE *audio = nullptr;
    capture.GetInputMediaType(qorv::MEDIATYPE_Audio, &audio);
    return *reinterpret_cast<const qorv::WAVEFORMATEX *>(audio->pbFormat);
}

const qorv::VIDEOINFOHEADER &Video(CToWMV &capture) {
    qorv::WM_MEDIA_TYPE *video = nullptr;
    capture.GetInputMediaType(qorv::MEDIATYPE_Video, &video);
    return *reinterpret_cast<const qorv::VIDEOINFOHEADER *>(video->pbFormat);
}

//! Dialogs that record the folder choices asked of them and answer from a list.
class BrowseRecorder : public qorv::HeadlessDialogs {
public:
    // The three arguments are kept by value, so a test can look at them after the dialog code has
    // returned and its own strings are gone.
    struct Call {
        std::wstring current, prompt, title;
    };
    // Returns whatever the test put in `answer`. An empty answer plays the user who cancels, and
    // the browse test expects the field to stay as it was then.
    std::wstring BrowseFolder(const std::wstring &current, const std::wstring &prompt,
                              const std::wstring &title) override {
        calls.push_back({current, prompt, title});
        return answer;
    }
    int CaptureSettings(CToWMV &) override { return settingsAnswer; }

    std::vector<Call> calls;
    std::wstring answer;
    // The numbers are the ids of the buttons that end the dialog: 2 is Cancel, 1 is Start.
    int settingsAnswer = 2;
};

// Installs the dialogs for the object's life and clears the global pointer at its end. Declare it
// after the dialogs object it is given, so that it is destroyed first and no pointer to a dead
// object stays installed.
class InstalledDialogs {
public:
    explicit InstalledDialogs(qorv::QorvDialogs &dialogs) { qorv::QorvDialogs::Set(&dialogs); }
    ~InstalledDialogs() { qorv::QorvDialogs::Set(nullptr); }
};

// Google Test builds a new fixture for each test, so each one starts with a freshly read Japanese
// configuration, whatever language the test before it used.
class CaptureDialogsLogic : public ::testing::Test {
protected:
    StoreIn store_{kJapanese};
};

} // namespace

TEST_F(CaptureDialogsLogic, DefaultsCheckTheirButtonsAndShowTheTemporaryAndDesktopFolders) {
    qorvtest::TempDir home;
    // The desktop folder comes from the XDG user directories file, with $HOME to be expanded. The
    // expected text is that path with a closing slash: home + "/Desk/".
    home.write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n");
    ScopedEnv homeVar("HOME", home.path());
    // Set as well as HOME, because a value inherited from the user's session would lead to the
    // real user-dirs.dirs.
    ScopedEnv configVar("XDG_CONFIG_HOME", home.path() + "/.config");
    CToWMV capture;
    CaptureSettingsForm form;
    form.window = 0x5a;
    EXPECT_EQ(CToWMV::InitDialog(form, &capture), 1);
    // One button for each of the six groups, plus the mixer box 1018. They match the defaults:
    // size index 1, 333333, quality 50, 44100 Hz, 16 bits and 2 channels.
    EXPECT_EQ(form.checked, (std::set<int>{1001, 1005, 1019, 1009, 1011, 1013, 1018}));
    EXPECT_EQ(form.object, &capture);
    EXPECT_EQ(capture.m_hWndOption, 0x5au);
    EXPECT_EQ(form.Text(1015), Wide(home.path() + "/Desk/"));
    // The work folder is the process's private temporary folder.
    const std::string work = qorv::platform::TemporaryFolder();
    ASSERT_FALSE(work.empty());
    EXPECT_EQ(form.Text(1014), Wide(work));
    struct stat info;
    ASSERT_EQ(stat(work.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Mode 0700: nobody but the owner can enter the folder that holds the captured pictures and
    // sound.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(CaptureDialogsLogic, StartWithNothingChangedKeepsEverySetting) {
    CToWMV capture;
    // Taken before InitDialog, so the comparison covers both directions: filling the form and
    // reading it back. A rounding or a wrong button on either way would show.
    const Settings before(capture);
    CaptureSettingsForm form;
    CToWMV::InitDialog(form, &capture);
    EXPECT_EQ(CToWMV::MovieOptionDlg(form, 1), 1);
    EXPECT_TRUE(Settings(capture) == before);
}

TEST_F(CaptureDialogsLogic, TheLowestChoicesGiveTheirSettingsAndMediaTypes) {
    CToWMV capture;
    CaptureSettingsForm form;
    CToWMV::InitDialog(form, &capture);
    // One button from each group, the lowest choice of each, so that a single Start has to change
    // all six settings.
    for (int id : {1000, 1003, 1006, 1007, 1010, 1012})
        Click(form, id);
    EXPECT_EQ(CToWMV::MovieOptionDlg(form, 1), 1);
    EXPECT_EQ(capture.m_SizeIndex, 0u);
    // The duration is in units of 100 ns: 1000000 is 0.1 s, or 10 frames a second. The default
    // 333333 is the button labelled 30 fps.
    EXPECT_EQ(capture.m_FrameDuration, 1000000);
    EXPECT_EQ(capture.m_Quality, 20);
    EXPECT_EQ(capture.m_SamplesPerSec, 8000u);
    EXPECT_EQ(capture.m_BitsPerSample, 8u);
    EXPECT_EQ(capture.m_Channels, 1u);
    EXPECT_EQ(capture.m_ProfileIndex, 5u);
    // The derived fields must follow the chosen ones: 1 channel * 8 bits / 8 is a block of 1 byte,
    // and 8000 blocks a second make 8000 bytes a second.
    EXPECT_EQ(Wave(capture).nBlockAlign, 1);
    EXPECT_EQ(Wave(capture).nAvgBytesPerSec, 8000u);
    EXPECT_EQ(Wave(capture).nSamplesPerSec, 8000u);
    EXPECT_EQ(Video(capture).bmiHeader.biWidth, 160);
    EXPECT_EQ(Video(capture).bmiHeader.biHeight, 120);
    EXPECT_TRUE(capture.m_AutoMixer);
}

TEST_F(CaptureDialogsLogic, EachButtonGivesItsValue) {
    // Each row names one button and all six resulting values, so a button that also disturbs
    // another group fails too. For example 1004 gives 666666 (15 frames a second) and leaves the
    // other five at their defaults.
    struct Case {
        int id;
        qorv::uINT32 sizeIndex;
        std::int32_t frameDuration, quality;
        qorv::uINT32 rate, bits, channels;
    };
    // Defaults: 1, 333333, 50, 44100, 16, 2.
    const Case cases[] = {
        {1000, 0, 333333, 50, 44100, 16, 2}, {1002, 2, 333333, 50, 44100, 16, 2},
        {1004, 1, 666666, 50, 44100, 16, 2}, {1020, 1, 333333, 100, 44100, 16, 2},
        {1008, 1, 333333, 50, 22050, 16, 2}, {1010, 1, 333333, 50, 44100, 8, 2},
        {1012, 1, 333333, 50, 44100, 16, 1},
    };
    for (const Case &c : cases) {
        // A new object and form for each row; otherwise the click of one row would still be in
        // force in the next.
        CToWMV capture;
        CaptureSettingsForm form;
        CToWMV::InitDialog(form, &capture);
        Click(form, c.id);
        ASSERT_EQ(CToWMV::MovieOptionDlg(form, 1), 1);
        EXPECT_EQ(capture.m_SizeIndex, c.sizeIndex) << c.id;
        EXPECT_EQ(capture.m_FrameDuration, c.frameDuration) << c.id;
        EXPECT_EQ(capture.m_Quality, c.quality) << c.id;
        EXPECT_EQ(capture.m_SamplesPerSec, c.rate) << c.id;
        EXPECT_EQ(capture.m_BitsPerSample, c.bits) << c.id;
        EXPECT_EQ(capture.m_Channels, c.channels) << c.id;
    }
}

TEST_F(CaptureDialogsLogic, CancelChangesNothing) {
    CToWMV capture;
    const Settings before(capture);
    CaptureSettingsForm form;
    CToWMV::InitDialog(form, &capture);
    for (int id : {1000, 1003, 1006, 1007, 1010, 1012})
        Click(form, id);
    form.SetChecked(1018, false);
    form.SetText(1014, L"/elsewhere");
    // Id 2 is Cancel. It returns its own id as Start does, but the changed groups, the cleared box
    // and the new work folder must all stay behind in the form.
    EXPECT_EQ(CToWMV::MovieOptionDlg(form, 2), 2);
    EXPECT_TRUE(Settings(capture) == before);
}

TEST_F(CaptureDialogsLogic, AValueOutsideItsListChecksNothingAndIsKept) {
    CToWMV capture;
    // None of these values has a button: the size buttons give 0 to 2, for instance, and the rates
    // on offer are 8000, 22050 and 44100.
    capture.m_SizeIndex = 3;
    capture.m_FrameDuration = 400000;
    capture.m_Quality = 75;
    capture.m_SamplesPerSec = 11025;
    capture.m_BitsPerSample = 24;
    capture.m_Channels = 6;
    capture.m_AutoMixer = false;
    CaptureSettingsForm form;
    CToWMV::InitDialog(form, &capture);
    // Empty also because m_AutoMixer is false, which leaves box 1018 unchecked. Start then finds
    // no checked button in a group and must keep the old value instead of falling back to a
    // default.
    EXPECT_TRUE(form.checked.empty());
    EXPECT_EQ(CToWMV::MovieOptionDlg(form, 1), 1);
    EXPECT_EQ(capture.m_SizeIndex, 3u);
    EXPECT_EQ(capture.m_FrameDuration, 400000);
    EXPECT_EQ(capture.m_Quality, 75);
    EXPECT_EQ(capture.m_SamplesPerSec, 11025u);
    EXPECT_EQ(capture.m_BitsPerSample, 24u);
    EXPECT_EQ(capture.m_Channels, 6u);
    EXPECT_FALSE(capture.m_AutoMixer);
}

TEST_F(CaptureDialogsLogic, TheFirstCheckedButtonOfAGroupWins) {
    CToWMV capture;
    CaptureSettingsForm form;
    CToWMV::InitDialog(form, &capture);
    form.SetChecked(1002, true); // 1001 stays checked too
    // 1005 is already checked by the default frame rate, so both ends of this group are now
    // checked. The group is searched from its first id, and 1003 gives 1000000.
    form.SetChecked(1003, true);
    form.SetChecked(1005, true);
    EXPECT_EQ(CToWMV::MovieOptionDlg(form, 1), 1);
    EXPECT_EQ(capture.m_SizeIndex, 1u);
    EXPECT_EQ(capture.m_FrameDuration, 1000000);
}

TEST_F(CaptureDialogsLogic, StartTakesTheFoldersAndTheMixerBoxCutAt259Characters) {
    CToWMV capture;
    CaptureSettingsForm form;
    CToWMV::InitDialog(form, &capture);
    // 300 characters in all. The letter takes three bytes in UTF-8, so the test also shows that
    // the cut counts wide characters and not bytes: "/" and 258 letters remain.
    const std::wstring longFolder = L"/" + std::wstring(299, L'フ');
    form.SetText(1014, longFolder);
    form.SetText(1015, L"/out/");
    form.SetChecked(1018, false);
    EXPECT_EQ(CToWMV::MovieOptionDlg(form, 1), 1);
    EXPECT_EQ(std::wstring(capture.m_WorkFolder), longFolder.substr(0, 259));
    EXPECT_EQ(std::wstring(capture.m_OutputFolder), L"/out/");
    EXPECT_FALSE(capture.m_AutoMixer);
}

TEST_F(CaptureDialogsLogic, WithoutAnObjectNothingIsTaken) {
    CaptureSettingsForm form;
    EXPECT_EQ(CToWMV::InitDialog(form, nullptr), 1);
    EXPECT_FALSE(CToWMV::EndDialog(form, nullptr));
    // Start without an object returns 0, the same answer as for controls that do not end the
    // dialog, such as 1018 below. Cancel needs no object and still returns 2.
    EXPECT_EQ(CToWMV::MovieOptionDlg(form, 1), 0);
    EXPECT_EQ(CToWMV::MovieOptionDlg(form, 2), 2);
    EXPECT_EQ(CToWMV::MovieOptionDlg(form, 1018), 0);
}

TEST_F(CaptureDialogsLogic, TextsByLanguage) {
    struct Row {
        CaptureText text;
        const wchar_t *japanese;
        const wchar_t *english;
    };
    const Row rows[] = {
        {CaptureText::SettingsTitle, L"キャプチャー設定", L"Capture Options"},
        {CaptureText::Video, L"映像", L"Video"},
        {CaptureText::FrameSize, L"横、縦", L"H x V"},
        {CaptureText::FrameRate, L"フレームレート", L"Frame Rate"},
        {CaptureText::Quality, L"画質", L"Quality"},
        {CaptureText::Low, L"低", L"Low"},
        {CaptureText::Mid, L"中", L"Mid"},
        {CaptureText::High, L"高", L"High"},
        {CaptureText::Audio, L"音声", L"Audio"},
        {CaptureText::SampleRate, L"サンプルレート", L"Sampling Rate"},
        {CaptureText::SampleSize, L"サンプルサイズ", L"Sampling Size"},
        {CaptureText::Channel, L"チャンネル", L"Channel"},
        {CaptureText::Mono, L"モノ", L"Mono"},
        {CaptureText::Stereo, L"ステレオ", L"Stereo"},
        {CaptureText::AutoMixer, L"自動的にミキサーを設定する", L"Automatic Mixer Setting"},
        {CaptureText::WorkFolderLabel, L"作業フォルダ:", L"Work Folder:"},
        {CaptureText::WorkBrowse, L"参照", L"Browse"},
        {CaptureText::WorkPrompt,
         L"動画のキャプチャーデータを一時的に保存する作業フォルダを選択してください。",
         L"Please select working directory where captured moving images will be temporarily "
         L"stored."},
        {CaptureText::OutputFolderLabel, L"出力先フォルダ:", L"Output Folder:"},
        {CaptureText::OutputBrowse, L"参照", L"Browse"},
        {CaptureText::OutputPrompt, L"動画ファイルの出力先フォルダを選択してください。",
         L"Please select output directory where movie files will be written."},
        {CaptureText::Start, L"スタート", L"Start"},
        {CaptureText::Cancel, L"キャンセル", L"Cancel"},
        {CaptureText::BrowserTitle, L"フォルダの参照", L"Browse for Folder"},
        {CaptureText::BrowserCancel, L"キャンセル", L"Cancel"},
        {CaptureText::CapturingCaption, L"キャプチャー中です", L"Now Capturing..."},
        {CaptureText::CapturingSave, L"キャプチャーを中断して保存する", L"Save up to Now"},
        {CaptureText::CapturingCancel, L"キャンセル", L"Cancel"},
    };
    // Ties the table to the enumeration: a text added before Count without a row here stops the
    // test.
    ASSERT_EQ(sizeof rows / sizeof rows[0], static_cast<std::size_t>(CaptureText::Count));
    for (const Row &row : rows) {
        const int n = static_cast<int>(row.text);
        // Language 0 is Japanese and 1 is English. The texts are wrapped in std::wstring so that
        // their characters are compared and not their addresses.
        EXPECT_EQ(std::wstring(CToWMV::GetText(row.text, 0)), row.japanese) << n;
        EXPECT_EQ(std::wstring(CToWMV::GetText(row.text, 1)), row.english) << n;
    }
    EXPECT_EQ(std::wstring(CaptureSettingsForm::EncodingTitle()), L"Encoding...");
    EXPECT_EQ(CToWMV::GetDialogBoxTemplateName(), 131);
}

TEST_F(CaptureDialogsLogic, TheCapturingPanelSpeaksTheLanguageOfTheObject) {
    const struct {
        const char *config;
        const wchar_t *caption, *save, *cancel;
    } cases[] = {
        {kJapanese, L"キャプチャー中です", L"キャプチャーを中断して保存する", L"キャンセル"},
        {kEnglish, L"Now Capturing...", L"Save up to Now", L"Cancel"},
    };
    for (const auto &c : cases) {
        // The store must be in place before the capture object is made, since these three getters
        // take no language argument and answer in the language of the object.
        StoreIn store(c.config);
        CToWMV capture;
        EXPECT_EQ(std::wstring(capture.GetStringCapturingDlgCaption()), c.caption);
        EXPECT_EQ(std::wstring(capture.GetStringCapturingDlgOK()), c.save);
        EXPECT_EQ(std::wstring(capture.GetStringCapturingDlgCancel()), c.cancel);
    }
}

TEST_F(CaptureDialogsLogic, TheSettingsDialogShowsTheStoresLanguageAndKeepsTheRadioLabels) {
    // Id 0 stands for the dialog's title, 1 and 2 for Start and Cancel. Labels made of numbers and
    // units, such as "160x120", are expected unchanged under the English store too.
    const struct {
        const char *config;
        int id;
        const wchar_t *text;
    } cases[] = {
        {kEnglish, 0, L"Capture Options"},
        {kEnglish, 1024, L"Frame Rate"},
        {kEnglish, 1019, L"Mid"},
        {kEnglish, 1013, L"Stereo"},
        {kEnglish, 1018, L"Automatic Mixer Setting"},
        {kEnglish, 1, L"Start"},
        {kEnglish, 2, L"Cancel"},
        {kEnglish, 1000, L"160x120"},
        {kEnglish, 1005, L"30 fps"},
        {kEnglish, 1008, L"22.05kHz"},
        {kEnglish, 1011, L"16bit"},
        {kJapanese, 0, L"キャプチャー設定"},
        {kJapanese, 1029, L"作業フォルダ:"},
        {kJapanese, 1017, L"参照"},
        {kJapanese, 1009, L"44.1kHz"},
    };
    for (const auto &c : cases) {
        StoreIn store(c.config);
        CToWMV capture;
        CaptureSettingsForm form;
        CToWMV::InitDialog(form, &capture);
        EXPECT_EQ(form.Text(c.id), c.text) << c.id;
    }
}

TEST_F(CaptureDialogsLogic, TheFormStartsWithTheBuiltInTextsAndTheControlTable) {
    // InitDialog is left out on purpose: this is the state straight after construction, with
    // Japanese texts, empty folder fields and no button checked.
    CaptureSettingsForm form;
    EXPECT_EQ(form.Text(0), L"キャプチャー設定");
    EXPECT_EQ(form.Text(1024), L"フレームレート");
    EXPECT_EQ(form.Text(1014), L"");
    EXPECT_TRUE(form.checked.empty());
    std::size_t count = 0;
    const qorv::CaptureControl *controls = CaptureSettingsForm::Controls(count);
    std::vector<int> ids;
    for (std::size_t i = 0; i < count; ++i)
        ids.push_back(controls[i].id);
    // Compared as a sequence, so moving a control in the table fails as much as leaving one out.
    // The order is not that of the numbers: 1019 and 1020 stand after 1006, and each browse button
    // follows its folder field.
    const std::vector<int> expected = {1021, 1023, 1000, 1001, 1002, 1024, 1003, 1004, 1005,
                                       1025, 1006, 1019, 1020, 1022, 1026, 1007, 1008, 1009,
                                       1027, 1010, 1011, 1028, 1012, 1013, 1018, 1029, 1014,
                                       1016, 1030, 1015, 1017, 1,    2};
    EXPECT_EQ(ids, expected);
}

TEST_F(CaptureDialogsLogic, BrowseAsksFromTheFieldAndFillsItUnlessCancelled) {
    StoreIn store(kEnglish);
    CToWMV capture;
    BrowseRecorder dialogs;
    InstalledDialogs installed(dialogs);
    CaptureSettingsForm form;
    CToWMV::InitDialog(form, &capture);
    // The search must start from what the field holds now, not from the folder stored in the
    // capture object, so the field is given a text of its own first.
    form.SetText(1014, L"/work/here");
    dialogs.answer = L"/chosen/work";
    EXPECT_EQ(CToWMV::MovieOptionDlg(form, 1016), 0);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].current, L"/work/here");
    EXPECT_EQ(dialogs.calls[0].prompt, L"Please select working directory where captured moving "
                                       L"images will be temporarily stored.");
    EXPECT_EQ(dialogs.calls[0].title, L"Browse for Folder");
    EXPECT_EQ(form.Text(1014), L"/chosen/work");
    // A cancelled choice keeps the field; a field is offered at most 259 characters.
    const std::wstring longFolder = L"/" + std::wstring(280, L'o');
    form.SetText(1015, longFolder);
    dialogs.answer.clear();
    EXPECT_EQ(CToWMV::MovieOptionDlg(form, 1017), 0);
    ASSERT_EQ(dialogs.calls.size(), 2u);
    // The field holds 281 characters and the dialog is offered the first 259. The cut applies to
    // the copy handed over: the check of the field below still expects all 281.
    EXPECT_EQ(dialogs.calls[1].current, longFolder.substr(0, 259));
    EXPECT_EQ(dialogs.calls[1].prompt,
              L"Please select output directory where movie files will be written.");
    EXPECT_EQ(form.Text(1015), longFolder);
    // Browsing changes no setting until Start.
    EXPECT_EQ(std::wstring(capture.m_WorkFolder).find(L"/chosen"), std::wstring::npos);
}

TEST_F(CaptureDialogsLogic, TheSettingsDialogGoesThroughTheInstalledDialogs) {
    CToWMV capture;
    // The headless default shows nothing.
    EXPECT_EQ(capture.ShowSettingsDialog(), -1);
    BrowseRecorder dialogs;
    InstalledDialogs installed(dialogs);
    // ShowSettingsDialog hands back the answer of the installed dialogs unchanged: first the
    // recorder's preset 2, then 1.
    EXPECT_EQ(capture.ShowSettingsDialog(), 2);
    dialogs.settingsAnswer = 1;
    EXPECT_EQ(capture.ShowSettingsDialog(), 1);
}
