/*
 * Prepares what a player needs before making it: the folder, the display, the configuration file,
 * the clock, the voice and the sound output are set, in that order, ahead of createQorvplayer. A
 * step that is checked and fails ends the process through Fail. The started player is handed to
 * the caller and is not kept here.
 */
#include "FuzzPlayer.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "FakeVoice.h"
#include "FuzzSupport.h"
#include "QorvPlayer.h"
#include "XvfbServer.h"
#include "platform/Clock.h"
#include "platform/audio/ManualOutput.h"
#include "platform/audio/SoundDevice.h"

namespace qorvfuzz {

void WriteText(const std::string &path, const std::string &text) {
    WriteFile(path, reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
}

namespace {

// Irrlicht's driver numbers.
const int kNullDriver = 0;
const int kBurnings = 2;

} // namespace

qorv::QorvPlayer *StartFuzzPlayer(std::uint64_t (*clock)(), std::string &folder, bool draws) {
    folder = PrivateFolder() + "player";
    // mkdir also fails on a folder that exists, so a second call in one process aborts here.
    if (mkdir(folder.c_str(), 0700) != 0 || setenv("QORV_EXECUTION_FOLDER", folder.c_str(), 1) != 0)
        Fail("cannot enter the player's folder", folder);
    if (draws) {
        // Lives as long as the process; the server goes with it however it ends.
        static qorvtest::XvfbServer *server =
            new qorvtest::XvfbServer(std::vector<std::string>{"-screen", "0", "320x240x24"});
        if (!server->ok())
            Fail("no display to draw on", server->error());
    } else {
        // Takes away a DISPLAY inherited from the shell, so that a run without drawing cannot
        // reach the user's screen.
        unsetenv("DISPLAY");
    }
    WriteText(folder + "/VynConfig.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>\n"
              "  <Item name=\"DriverType\" type=\"int\">" +
                  std::to_string(draws ? kBurnings : kNullDriver) +
                  "</Item>\n"
                  "  <Item name=\"VSync\" type=\"bool\">false</Item>\n"
                  "  <Group name=\"Log\"><Item name=\"LogLevel\" type=\"int\">0</Item></Group>\n"
                  "</VynCoreConfig>\n");
    qorv::platform::Clock::SetClockFunction(clock);
    qorvtest::FakeVoice::InstallForCharacters(50);
    qorv::platform::SoundDevice::SetOutputFactoryForTesting(
        [] { return std::make_unique<qorv::platform::ManualOutput>(); });
    // The 160x120 size fits within the 320x240 screen given to Xvfb.
    qorv::QorvPlayer *player = qorv::createQorvplayer(160, 120, false);
    if (player == nullptr)
        Fail("no player");
    player->DrawThreadStart();
    return player;
}

} // namespace qorvfuzz
