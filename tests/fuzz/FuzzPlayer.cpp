#include "FuzzPlayer.h"

#include <cstdlib>
#include <memory>

#include <sys/stat.h>

#include "FakeVoice.h"
#include "FuzzSupport.h"
#include "QorvPlayer.h"
#include "platform/Clock.h"
#include "platform/audio/ManualOutput.h"
#include "platform/audio/SoundDevice.h"

namespace qorvfuzz {

void WriteText(const std::string &path, const std::string &text) {
    WriteFile(path, reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
}

qorv::QorvPlayer *StartFuzzPlayer(std::uint64_t (*clock)(), std::string &folder) {
    folder = PrivateFolder() + "player";
    if (mkdir(folder.c_str(), 0700) != 0 || setenv("QORV_EXECUTION_FOLDER", folder.c_str(), 1) != 0)
        Fail("cannot enter the player's folder", folder);
    unsetenv("DISPLAY");
    WriteText(folder + "/VynConfig.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>\n"
              "  <Item name=\"DriverType\" type=\"int\">0</Item>\n"
              "  <Item name=\"VSync\" type=\"bool\">false</Item>\n"
              "  <Group name=\"Log\"><Item name=\"LogLevel\" type=\"int\">0</Item></Group>\n"
              "</VynCoreConfig>\n");
    qorv::platform::Clock::SetClockFunction(clock);
    qorvtest::FakeVoice::InstallForCharacters(50);
    qorv::platform::SoundDevice::SetOutputFactoryForTesting(
        [] { return std::make_unique<qorv::platform::ManualOutput>(); });
    qorv::QorvPlayer *player = qorv::createQorvplayer(160, 120, false);
    if (player == nullptr)
        Fail("no player");
    player->DrawThreadStart();
    return player;
}

} // namespace qorvfuzz
