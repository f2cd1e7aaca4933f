/*
 * Gives the engine one place to ask for dialogs, with or without a host that shows them. Set
 * installs a host's object and Get returns it, or a built-in HeadlessDialogs while none is
 * installed. The default bodies here answer as if the user had cancelled, or do nothing.
 */
#include "QorvDialogs.h"

#include <atomic>

#include "foundation/HeadlessDialogs.h"
#include "foundation/Log.h"

namespace qorv {

namespace {

// Atomic, so Set and Get may run on different threads. The pointer is not owned: the object must
// outlive its installation and each reference Get handed out.
std::atomic<QorvDialogs *> g_installed{nullptr};

} // namespace

QorvDialogs::~QorvDialogs() = default;

DialogAnswer QorvDialogs::AskChoice(const WSTRING &, const WSTRING &, const WSTRING &,
                                    const WSTRING &) {
    return DialogAnswer::Cancel;
}

// The output string is left as the caller passed it, so it means nothing after false.
bool QorvDialogs::OpenFile(const FileDialogRequest &, WSTRING &) {
    return false;
}

bool QorvDialogs::SaveFile(const FileDialogRequest &, WSTRING &) {
    return false;
}

bool QorvDialogs::ChooseFont(const WSTRING &, FontChoice &) {
    return false;
}

int QorvDialogs::CaptureSettings(CToWMV &) {
    Log(__FILE__, __LINE__)(3, "capture settings: no dialog host");
    return -1;
}

// The callback is dropped without being called.
void QorvDialogs::ShowCapturing(const CapturingTexts &, std::uintptr_t, std::function<void(int)>) {}

void QorvDialogs::HideCapturing() {}

void QorvDialogs::CloseCapturing() {}

void QorvDialogs::ProgressBegin(int) {}

void QorvDialogs::ProgressStep() {}

void QorvDialogs::ProgressEnd() {}

WSTRING QorvDialogs::BrowseFolder(const WSTRING &, const WSTRING &, const WSTRING &) {
    return WSTRING();
}

QorvDialogs &QorvDialogs::Get() {
    if (QorvDialogs *installed = g_installed.load())
        return *installed;
    // Built at the first call that finds nothing installed, and kept for later ones.
    static HeadlessDialogs headless;
    return headless;
}

// Null brings the headless dialogs back.
void QorvDialogs::Set(QorvDialogs *dialogs) {
    g_installed.store(dialogs);
}

// Fits a wanted answer to the buttons present: a refusal that has a button is kept, and anything
// else becomes the affirmative one. No with OkCancel gives Ok, while Cancel with YesNo gives Yes.
DialogAnswer DefaultAnswerOf(DialogButtons buttons, DialogAnswer wanted) {
    switch (buttons) {
    case DialogButtons::Ok:
        return DialogAnswer::Ok;
    case DialogButtons::OkCancel:
        return wanted == DialogAnswer::Cancel ? DialogAnswer::Cancel : DialogAnswer::Ok;
    case DialogButtons::YesNo:
        return wanted == DialogAnswer::No ? DialogAnswer::No : DialogAnswer::Yes;
    case DialogButtons::YesNoCancel:
        return wanted == DialogAnswer::No || wanted == DialogAnswer::Cancel ? wanted
                                                                            : DialogAnswer::Yes;
    }
    return DialogAnswer::Ok;
}

} // namespace qorv
