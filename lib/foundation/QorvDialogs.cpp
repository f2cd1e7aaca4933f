#include "QorvDialogs.h"

#include <atomic>

#include "foundation/HeadlessDialogs.h"

namespace qorv {

namespace {

std::atomic<QorvDialogs *> g_installed{nullptr};

} // namespace

QorvDialogs::~QorvDialogs() = default;

QorvDialogs &QorvDialogs::Get() {
    if (QorvDialogs *installed = g_installed.load())
        return *installed;
    static HeadlessDialogs headless;
    return headless;
}

void QorvDialogs::Set(QorvDialogs *dialogs) {
    g_installed.store(dialogs);
}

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
