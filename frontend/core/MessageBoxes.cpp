/*
 * Builds the text of each box, from a format, an error code or a finished message, and passes it
 * to one helper that cuts it and shows it with an OK button. The owner window is a plain pointer
 * kept here for whoever asks.
 */
#include "frontend/core/MessageBoxes.h"

#include "QorvDialogs.h"

#include "frontend/core/MessageTable.h"
#include "frontend/core/TextFormat.h"

namespace qorvpl {

const wchar_t *const kBoxCaption = L"Vyn Player";

namespace {

void *g_owner = nullptr;

void Show(const std::wstring &text, qorv::DialogIcon icon) {
    std::wstring shown = text;
    // Table texts and caught messages skip FormatText, so this is where their length is limited.
    if (shown.size() > kBoxTextMax)
        shown.resize(kBoxTextMax);
    qorv::QorvDialogs::Get().MessageBox(kBoxCaption, shown, qorv::DialogButtons::Ok, icon,
                                        qorv::DialogAnswer::Ok);
}

} // namespace

void SetBoxOwner(void *window) {
    g_owner = window;
}

void *BoxOwner() {
    return g_owner;
}

void ShowWarningMessage(const std::wstring &format, std::initializer_list<std::wstring> args) {
    Show(FormatText(format, args, kBoxTextMax), qorv::DialogIcon::Warning);
}

void ShowInformationMessage(const std::wstring &format, std::initializer_list<std::wstring> args) {
    Show(FormatText(format, args, kBoxTextMax), qorv::DialogIcon::Plain);
}

// The table text is shown without formatting, so a "%s" in it would appear as it stands.
void ShowErrorMessage(int code) {
    Show(CMessageTable::GetInstance().GetErrorText(code), qorv::DialogIcon::Warning);
}

void ShowErrorMessageFormat(int code, const std::wstring &first, const std::wstring &second) {
    Show(FormatText(CMessageTable::GetInstance().GetErrorText(code), {first, second}, kBoxTextMax),
         qorv::DialogIcon::Warning);
}

void ShowWarningText(const std::wstring &text) {
    Show(text, qorv::DialogIcon::Warning);
}

} // namespace qorvpl
