#pragma once
// The four message boxes of the player program, all captioned "Vyn Player" and shown through
// the dialog interface (QorvDialogs), plus the owner window they belong to.
#include <initializer_list>
#include <string>

namespace qorvpl {

//! The caption of every box.
extern const wchar_t *const kBoxCaption;

//! Records the window that owns every box from now on (the main window, once it is set up);
//! null: no owner. Written on the UI thread only.
void SetBoxOwner(void *window);
//! The recorded owner, or null.
void *BoxOwner();

//! `format` filled with `args` ("%s" only, see TextFormat), cut to 2047 characters, in a box
//! with the warning icon and an OK button.
void ShowWarningMessage(const std::wstring &format, std::initializer_list<std::wstring> args = {});
//! The same with no icon.
void ShowInformationMessage(const std::wstring &format,
                            std::initializer_list<std::wstring> args = {});
//! The error text of `code` (empty outside the table) with the warning icon.
void ShowErrorMessage(int code);
//! The error text of `code` filled with `first` and `second` as a format ("%s" only).
void ShowErrorMessageFormat(int code, const std::wstring &first, const std::wstring &second);
//! A caught message shown unchanged with the warning icon.
void ShowWarningText(const std::wstring &text);

} // namespace qorvpl
