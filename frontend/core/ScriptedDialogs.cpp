/*
 * Answers the program's dialogs from a folder instead of a user, so that tests can drive it. Next
 * appends a line describing each dialog to "shown.log" and takes the next unused line of
 * "answers"; each dialog method then translates that line into its own result, and a missing
 * answer counts as a cancel. The capturing box is different: its answer is delivered later by a
 * thread, which DropChoice must end before another box is shown or the object goes away.
 */
#include "frontend/core/ScriptedDialogs.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "capture/CToWMV.h"
#include "platform/CodePage.h"

#include "frontend/core/MessageBoxes.h"
#include "platform/ThreadEntry.h"

namespace qorvpl {

using qorv::DialogAnswer;
using qorv::platform::CodePage;

namespace {

// One field of a log line: nothing in it can end the line or the field.
std::string Field(const std::wstring &text) {
    std::string out;
    // Comparing single bytes works because every byte of a multi-byte UTF-8 character is above the
    // ASCII range. The backslash is escaped too, so a real line break and a typed "\n" look
    // different in the log.
    for (const char c : CodePage::ToUtf8(text)) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

std::wstring Lower(std::wstring text) {
    // Folds ASCII letters only, which is enough for the answer words.
    for (wchar_t &c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

bool IsCancel(const std::wstring &answer) {
    // An empty answer line therefore cancels, but it still uses up its place in the file.
    return answer.empty() || Lower(answer) == L"cancel";
}

// Tenths of a point as points: "8", "10.5".
std::wstring TenthsText(int tenths) {
    std::wstring text = std::to_wstring(tenths / 10);
    if (tenths % 10 != 0)
        text += L'.' + std::to_wstring(tenths % 10);
    return text;
}

// A size in points ("12", "10.5", "10.46") as tenths, rounded; 0 for anything else or a size
// outside 0.1 to 1000 points.
int TenthsOf(const std::wstring &text) {
    // For "10.46", whole is 10, fraction 46 and scale 100; the rounded part is (460 + 50) / 100 =
    // 5, giving 105 tenths.
    long whole = 0, fraction = 0, scale = 1;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        whole = whole * 10 + (text[i] - L'0');
        // Stopping here also keeps a long row of digits from overflowing.
        if (whole > 1000)
            return 0;
    }
    if (i == 0)
        return 0;
    if (i < text.size() && text[i] == L'.') {
        // Reads at most six decimals; a seventh leaves i short of the end, and the size is refused
        // below. A bare point as in "10." is accepted as 10.
        for (++i; i < text.size() && text[i] >= L'0' && text[i] <= L'9' && scale < 1000000; ++i) {
            fraction = fraction * 10 + (text[i] - L'0');
            scale *= 10;
        }
    }
    if (i != text.size())
        return 0;
    // Rounding may carry into the whole points: "9.96" gives 90 + 10 = 100 tenths.
    const long tenths = whole * 10 + (fraction * 10 + scale / 2) / scale;
    return tenths > 0 && tenths <= 10000 ? static_cast<int>(tenths) : 0;
}

// "face<TAB>points", or "face,size[,bold[,italic]]" with a size that may have tenths and the
// flags "1", "bold" or "italic" (any case).
bool ParseFontAnswer(const std::wstring &answer, qorv::FontChoice &font) {
    std::vector<std::wstring> fields;
    // A tab anywhere selects the tab form, so a face name may contain commas there.
    const wchar_t separator = answer.find(L'\t') != std::wstring::npos ? L'\t' : L',';
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = answer.find(separator, start);
        // For the last field end is npos; the huge count that results is clipped by substr to the
        // rest of the text.
        fields.push_back(answer.substr(start, end - start));
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    // The tab form needs exactly two fields, the comma form two to four.
    if (fields.size() < 2 || fields.size() > (separator == L'\t' ? 2u : 4u) || fields[0].empty())
        return false;
    const int tenths = TenthsOf(fields[1]);
    // The older form takes whole points only.
    if (tenths == 0 || (separator == L'\t' && tenths % 10 != 0))
        return false;
    const auto flag = [&](std::size_t index, const wchar_t *word) {
        // A flag left out of the answer counts as off.
        return index < fields.size() && (fields[index] == L"1" || Lower(fields[index]) == word);
    };
    // Nothing is written to font until every check has passed.
    font.face = fields[0];
    font.pointTenths = tenths;
    // Whole points, cut and not rounded: 105 tenths gives 10.
    font.pointSize = tenths / 10;
    font.bold = flag(2, L"bold");
    font.italic = flag(3, L"italic");
    return true;
}

} // namespace

ScriptedDialogs::ScriptedDialogs(const std::string &folder) : m_folder(folder) {}

ScriptedDialogs::~ScriptedDialogs() {
    // The waiting thread uses this object's mutex and flag, so it must be finished before they are
    // destroyed.
    DropChoice();
}

std::unique_ptr<ScriptedDialogs> ScriptedDialogs::FromEnvironment() {
    const char *folder = std::getenv("QORVPL_DIALOGS");
    // An unset and an empty variable both mean no scripted dialogs, reported as null.
    if (folder == nullptr || *folder == '\0')
        return nullptr;
    return std::unique_ptr<ScriptedDialogs>(new ScriptedDialogs(folder));
}

void ScriptedDialogs::Append(const std::string &line) {
    // Opened and closed for each line, so a test can read the line as soon as the dialog has been
    // asked.
    std::ofstream log(m_folder + "/shown.log", std::ios::binary | std::ios::app);
    log << line << '\n';
}

// Logs the dialog before looking for its answer, so even an unanswered one leaves a trace. m_used
// counts the lines already taken and indexes the file as reread, so a running test may append
// lines but must not remove or reorder earlier ones. When the lines run out, answer is emptied and
// the result is false; m_used stays, so an answer added later serves the next dialog.
bool ScriptedDialogs::Next(const char *kind, const std::wstring &caption, const std::wstring &text,
                           std::wstring &answer, std::initializer_list<std::wstring> more) {
    std::string shown = std::string(kind) + '\t' + (BoxOwner() ? "main" : "none") + '\t' +
                        Field(caption) + '\t' + Field(text);
    for (const std::wstring &field : more)
        shown += '\t' + Field(field);
    Append(shown);
    // Read afresh each time: a test may add answers while the program runs.
    std::ifstream in(m_folder + "/answers", std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Accepts files with CR LF line ends; the CR would otherwise spoil the word comparisons.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    if (m_used >= lines.size()) {
        Append("unanswered");
        answer.clear();
        return false;
    }
    answer = CodePage::FromUtf8(lines[m_used++]);
    return true;
}

DialogAnswer ScriptedDialogs::MessageBox(const std::wstring &caption, const std::wstring &text,
                                         qorv::DialogButtons, qorv::DialogIcon, DialogAnswer) {
    std::wstring answer;
    if (!Next("message", caption, text, answer))
        return DialogAnswer::Cancel;
    const std::wstring word = Lower(answer);
    if (word == L"ok")
        return DialogAnswer::Ok;
    if (word == L"yes")
        return DialogAnswer::Yes;
    if (word == L"no")
        return DialogAnswer::No;
    // Any other word cancels. The buttons, icon and default answer passed in have no influence, so
    // an answer may name a button the box does not offer.
    return DialogAnswer::Cancel;
}

DialogAnswer ScriptedDialogs::AskQuestion(const std::wstring &caption, const std::wstring &question,
                                          bool, DialogAnswer) {
    std::wstring answer;
    if (!Next("question", caption, question, answer))
        return DialogAnswer::Cancel;
    const std::wstring word = Lower(answer);
    if (word == L"yes")
        return DialogAnswer::Yes;
    if (word == L"no")
        return DialogAnswer::No;
    return DialogAnswer::Cancel;
}

DialogAnswer ScriptedDialogs::AskChoice(const std::wstring &caption, const std::wstring &question,
                                        const std::wstring &firstLabel,
                                        const std::wstring &secondLabel) {
    std::wstring answer;
    if (!Next("choice", caption, question, answer, {firstLabel, secondLabel}))
        return DialogAnswer::Cancel;
    const std::wstring word = Lower(answer);
    // "yes" matches in any case, a label only exactly as the box shows it.
    if (word == L"yes" || answer == firstLabel)
        return DialogAnswer::Yes;
    if (word == L"no" || answer == secondLabel)
        return DialogAnswer::No;
    return DialogAnswer::Cancel;
}

bool ScriptedDialogs::OpenFile(const qorv::FileDialogRequest &request, std::wstring &path) {
    std::wstring answer;
    if (!Next("open", request.caption, request.folder, answer) || IsCancel(answer))
        return false;
    // The caller's path changes only when a file was chosen; whether it exists is not checked
    // here.
    path = answer;
    return true;
}

bool ScriptedDialogs::SaveFile(const qorv::FileDialogRequest &request, std::wstring &path) {
    std::wstring answer;
    if (!Next("save", request.caption, request.folder, answer) || IsCancel(answer))
        return false;
    path = answer;
    return true;
}

bool ScriptedDialogs::ChooseFont(const std::wstring &caption, qorv::FontChoice &font) {
    // pointTenths wins when set; otherwise whole points are converted, so 12 points become 120
    // tenths.
    const int tenths = font.pointTenths > 0 ? font.pointTenths : font.pointSize * 10;
    std::wstring answer;
    if (!Next("font", caption, font.face + L' ' + TenthsText(tenths), answer) || IsCancel(answer))
        return false;
    // Parsed into a fresh object, so a malformed answer leaves the caller's font as it was and
    // acts as a cancel.
    qorv::FontChoice chosen;
    if (!ParseFontAnswer(answer, chosen))
        return false;
    font = chosen;
    return true;
}

std::wstring ScriptedDialogs::BrowseFolder(const std::wstring &current, const std::wstring &prompt,
                                           const std::wstring &title) {
    std::wstring answer;
    if (!Next("folder", title, current + L' ' + prompt, answer) || IsCancel(answer))
        return std::wstring();
    return answer;
}

namespace {

//! Clicks a control of the settings form: a radio button becomes the one checked of its
//! group, the check box toggles; other ids do nothing.
void ClickControl(qorv::CaptureSettingsForm &form, int id) {
    std::size_t count = 0;
    const qorv::CaptureControl *controls = qorv::CaptureSettingsForm::Controls(count);
    // A groupStart equal to count means that no radio group is open at this point of the list.
    std::size_t groupStart = count;
    for (std::size_t i = 0; i < count; ++i) {
        const qorv::CaptureControlKind kind = controls[i].kind;
        if (kind == qorv::CaptureControlKind::RadioGroup)
            groupStart = i;
        else if (kind != qorv::CaptureControlKind::Radio)
            groupStart = count;
        if (controls[i].id != id)
            continue;
        if (kind == qorv::CaptureControlKind::CheckBox) {
            form.SetChecked(id, !form.IsChecked(id));
        } else if (groupStart < count) {
            // The group is its RadioGroup control and the Radio controls directly after it. With
            // A, B and C in a group, clicking C clears A and B and checks C.
            for (std::size_t j = groupStart;
                 j < count &&
                 (j == groupStart || controls[j].kind == qorv::CaptureControlKind::Radio);
                 ++j)
                form.SetChecked(controls[j].id, controls[j].id == id);
        }
        return;
    }
}

} // namespace

// Runs the settings form without a window: the capture object fills the form, the checked controls
// are logged, the answer's clicks are applied, and the form's command ends it. The clicks must
// come before the start command, which receives the form as they left it.
int ScriptedDialogs::CaptureSettings(qorv::CToWMV &capture) {
    qorv::CaptureSettingsForm form;
    capture.InitSettingsForm(form);
    // The checked buttons in the dialog's order.
    std::wstring checked;
    std::size_t count = 0;
    const qorv::CaptureControl *controls = qorv::CaptureSettingsForm::Controls(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!form.IsChecked(controls[i].id))
            continue;
        if (!checked.empty())
            checked += L", ";
        checked += form.Text(controls[i].id);
    }
    std::wstring answer;
    if (!Next("capture-settings", form.Text(qorv::IDC_CAPTURE_DIALOG), checked, answer))
        return qorv::IDC_CAPTURE_CANCEL;
    const std::size_t tab = answer.find(L'\t');
    // Without a tab, npos makes substr take the whole answer.
    if (Lower(answer.substr(0, tab)) != L"start")
        return capture.SettingsFormCommand(form, qorv::IDC_CAPTURE_CANCEL);
    if (tab != std::wstring::npos) {
        // "start<TAB>7 9" clicks control 7, then 9. Reading stops at the first thing that is not a
        // number.
        std::wistringstream ids(answer.substr(tab + 1));
        int id = 0;
        while (ids >> id)
            ClickControl(form, id);
    }
    return capture.SettingsFormCommand(form, qorv::IDC_CAPTURE_START);
}

void ScriptedDialogs::ShowCapturing(const qorv::CapturingTexts &texts, std::uintptr_t,
                                    std::function<void(int)> onChoice) {
    // Ends any earlier choice first, since m_chooser is assigned anew below and must not still
    // hold a thread.
    DropChoice();
    std::wstring answer;
    if (!Next("capturing", texts.caption, texts.saveText + L" / " + texts.cancelText, answer))
        return;
    const std::size_t tab = answer.find(L'\t');
    const std::wstring word = answer.substr(0, tab);
    int choice = 0;
    if (Lower(word) == L"save" || word == L"1" || word == texts.saveText)
        choice = 1;
    else if (Lower(word) == L"cancel" || word == L"2" || word == texts.cancelText)
        choice = 2;
    // An unknown word, like a missing answer, leaves the box open with no choice made.
    if (choice == 0 || !onChoice)
        return;
    long delayMs = 0;
    // The delay is optional: "save<TAB>500" delivers choice 1 after half a second, and text that
    // is no number counts as 0.
    if (tab != std::wstring::npos)
        delayMs = std::wcstol(answer.c_str() + tab + 1, nullptr, 10);
    // Never from inside this call: the player goes on starting the play after it returns.
    m_dropChoice = false;
    // The choice, the delay and the receiver are captured by value because the thread outlives
    // this call.
    m_chooser = qorv::platform::StartThread("a scripted dialog answer", [this, choice, delayMs,
                                                                         onChoice] {
        {
            std::unique_lock<std::mutex> lock(m_choiceMutex);
            // A true result means the choice was dropped during the wait; running out of time is
            // the normal way on to delivery.
            if (m_choiceDropped.wait_for(lock, std::chrono::milliseconds(delayMs),
                                         [this] { return m_dropChoice; }))
                return;
        }
        // Called after the lock is released, so the receiver may itself call CloseCapturing, which
        // takes the same mutex.
        onChoice(choice);
    });
}

void ScriptedDialogs::CloseCapturing() {
    DropChoice();
}

// Cancels a waiting choice or waits for one being delivered, so the caller must not hold a lock
// the receiver needs. When the receiver itself gets here, on the chooser thread, the thread is
// detached, as it cannot join itself.
void ScriptedDialogs::DropChoice() {
    if (!m_chooser.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_choiceMutex);
        // Set under the mutex so that the waiting thread cannot miss the change between testing
        // the flag and going to sleep.
        m_dropChoice = true;
    }
    m_choiceDropped.notify_all();
    // A choice being delivered finishes first: after this nothing reaches the receiver.
    if (m_chooser.get_id() != std::this_thread::get_id())
        m_chooser.join();
    else
        m_chooser.detach();
}

} // namespace qorvpl
