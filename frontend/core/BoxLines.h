#pragma once
// The lines of a message box's text: a box sizes itself to its longest line, so one long line
// (a path, an advice after it) would run past the screen's edge and be cut.
#include <functional>
#include <string>

namespace qorvpl {

//! `text` with each of its lines broken so that none measures more than `width` by `measure`:
//! after a blank (dropped at the break), a slash or a Japanese letter where one is near the
//! end, else at the last letter that fits. The line breaks it had are kept; a single letter
//! wider than `width` stands on a line of its own.
std::wstring WrapBoxText(const std::wstring &text, int width,
                         const std::function<int(const std::wstring &)> &measure);

} // namespace qorvpl
