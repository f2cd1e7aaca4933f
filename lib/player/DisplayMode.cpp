/*
 * Picks a display mode from a list, or cuts a screen size down to 4:3. The choosing and cutting
 * functions only calculate; the two Select functions call them, log the result and return it
 * unchanged.
 */
#include "player/DisplayMode.h"

#include <cstdint>

#include "foundation/Log.h"

namespace qorv {

DisplayModeChoice ChooseDisplayMode(const std::vector<DisplayModeEntry> &modes, bool only43,
                                    int screenWidth, int screenHeight) {
    DisplayModeChoice choice;
    std::uint64_t choicePixels = 0;
    for (const DisplayModeEntry &mode : modes) {
        const uCHAR8 bits = static_cast<uCHAR8>(mode.bits);
        const std::uint64_t pixels =
            static_cast<std::uint64_t>(mode.width) * static_cast<std::uint64_t>(mode.height);
        // The width test keeps the division from a zero divisor. 1024x768 gives exactly 0.75 and
        // passes, 1280x1024 gives 0.8 and does not.
        const bool is43 = mode.width != 0 &&
                          static_cast<float>(mode.height) / static_cast<float>(mode.width) == 0.75f;
        // Neither pixels nor depth may drop against the current choice, so list order matters:
        // once 1920x1080 at 32 bits is chosen, 2560x1440 at 16 is passed over. On a full tie the
        // later entry wins.
        if (pixels >= choicePixels && bits >= choice.bits && (!only43 || is43)) {
            choice.width = mode.width;
            choice.height = mode.height;
            choice.bits = bits;
            choicePixels = pixels;
        }
    }
    // The fallback takes the screen size as it stands, even when only43 is set.
    if (choice.width == 0 || choice.height == 0) {
        choice.width = screenWidth;
        choice.height = screenHeight;
        choice.bits = 16;
    }
    return choice;
}

DisplayModeChoice CutScreenTo43(int screenWidth, int screenHeight) {
    DisplayModeChoice choice;
    choice.width = screenWidth;
    choice.height = screenHeight;
    if (screenWidth != 0 &&
        static_cast<float>(screenHeight) / static_cast<float>(screenWidth) == 0.75f) {
        return choice;
    }
    // A screen too tall loses height, 1280x1024 becoming 1280x960; one too wide loses width,
    // 1920x1080 becoming 1440x1080.
    if (screenHeight >= screenWidth * 3 / 4) {
        choice.height = screenWidth * 3 / 4;
    } else if (screenWidth >= screenHeight * 4 / 3) {
        choice.width = screenHeight * 4 / 3;
    }
    return choice;
}

DisplayModeChoice SelectDisplayMode(const std::vector<DisplayModeEntry> &modes, bool only43,
                                    int screenWidth, int screenHeight) {
    const DisplayModeChoice choice = ChooseDisplayMode(modes, only43, screenWidth, screenHeight);
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, 9),
                            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, 9), choice.width,
                            choice.height, static_cast<int>(choice.bits));
    return choice;
}

DisplayModeChoice SelectScreenCut(int screenWidth, int screenHeight) {
    const DisplayModeChoice choice = CutScreenTo43(screenWidth, screenHeight);
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, 10),
                            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, 10), choice.width,
                            choice.height);
    return choice;
}

} // namespace qorv
