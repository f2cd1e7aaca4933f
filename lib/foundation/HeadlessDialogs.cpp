/*
 * Answers dialog requests without showing anything or waiting for a person, so a caller goes on at
 * once along the path a user's reply would take. The two boxes with a default settle their answer
 * first, through DefaultAnswerOf, and then log it, so the line tells exactly what the caller
 * receives. The others log and return a fixed Cancel or false. No state is kept between calls.
 */
#include "foundation/HeadlessDialogs.h"

#include "foundation/Log.h"
#include "foundation/TextEncoding.h"

namespace qorv {

namespace {

const CHAR8 *NameOf(DialogButtons buttons) {
    switch (buttons) {
    case DialogButtons::Ok:
        return "OK";
    case DialogButtons::OkCancel:
        return "OK/Cancel";
    case DialogButtons::YesNo:
        return "Yes/No";
    case DialogButtons::YesNoCancel:
        return "Yes/No/Cancel";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the log's %s still
    // gets a valid string.
    return "?";
}

const CHAR8 *NameOf(DialogAnswer answer) {
    switch (answer) {
    case DialogAnswer::Ok:
        return "OK";
    case DialogAnswer::Cancel:
        return "Cancel";
    case DialogAnswer::Yes:
        return "Yes";
    case DialogAnswer::No:
        return "No";
    }
    return "?";
}

// An error box is logged as an error, every other box as information.
int LevelOf(DialogIcon icon) {
    return icon == DialogIcon::Error ? 1 : 2;
}

} // namespace

DialogAnswer HeadlessDialogs::MessageBox(const WSTRING &caption, const WSTRING &text,
                                         DialogButtons buttons, DialogIcon icon,
                                         DialogAnswer defaultButton) {
    const DialogAnswer answer = DefaultAnswerOf(buttons, defaultButton);
    // The texts made by SjisOf are temporaries that live until the end of this full statement, so
    // their c_str() pointers hold while the line is written. Storing such a pointer for a later
    // statement would leave it dangling.
    Log(__FILE__, __LINE__)(LevelOf(icon), "Message box \"%s\": %s [%s] answered %s",
                            SjisOf(caption).c_str(), SjisOf(text).c_str(), NameOf(buttons),
                            NameOf(answer));
    return answer;
}

DialogAnswer HeadlessDialogs::AskQuestion(const WSTRING &caption, const WSTRING &question,
                                          bool withCancel, DialogAnswer defaultAnswer) {
    // The button set is chosen before the answer because DefaultAnswerOf takes both: withCancel
    // false gives YesNo, logged as [Yes/No].
    const DialogButtons buttons = withCancel ? DialogButtons::YesNoCancel : DialogButtons::YesNo;
    const DialogAnswer answer = DefaultAnswerOf(buttons, defaultAnswer);
    Log(__FILE__, __LINE__)(2, "Question \"%s\": %s [%s] answered %s", SjisOf(caption).c_str(),
                            SjisOf(question).c_str(), NameOf(buttons), NameOf(answer));
    return answer;
}

DialogAnswer HeadlessDialogs::AskChoice(const WSTRING &caption, const WSTRING &question,
                                        const WSTRING &firstLabel, const WSTRING &secondLabel) {
    Log(__FILE__, __LINE__)(2, "Question \"%s\": %s [%s/%s] answered Cancel",
                            SjisOf(caption).c_str(), SjisOf(question).c_str(),
                            SjisOf(firstLabel).c_str(), SjisOf(secondLabel).c_str());
    // Neither label is chosen: with labels "Keep" and "Replace" the log shows [Keep/Replace]
    // answered Cancel.
    return DialogAnswer::Cancel;
}

// The path parameter is unnamed because it is never written: on false the caller's string keeps
// its old value.
bool HeadlessDialogs::OpenFile(const FileDialogRequest &request, WSTRING &) {
    Log(__FILE__, __LINE__)(2, "Open-file dialog \"%s\" in %s answered Cancel",
                            SjisOf(request.caption).c_str(), SjisOf(request.folder).c_str());
    return false;
}

bool HeadlessDialogs::SaveFile(const FileDialogRequest &request, WSTRING &) {
    Log(__FILE__, __LINE__)(2, "Save-file dialog \"%s\" in %s answered Cancel",
                            SjisOf(request.caption).c_str(), SjisOf(request.folder).c_str());
    return false;
}

// The font is only read for the log, so the caller's face and size stay unchanged.
bool HeadlessDialogs::ChooseFont(const WSTRING &caption, FontChoice &font) {
    Log(__FILE__, __LINE__)(2, "Font dialog \"%s\" from %s %d answered Cancel",
                            SjisOf(caption).c_str(), SjisOf(font.face).c_str(), font.pointSize);
    return false;
}

} // namespace qorv
