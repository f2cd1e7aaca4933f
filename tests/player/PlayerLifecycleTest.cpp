// Start-up and shut-down of the player without a display, in copies of fixture folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <thread>
#include <type_traits>
#include <unistd.h>

#include "BinDir.h"
#include "ChildTest.h"
#include "ExecutionFolder.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "foundation/ConfigData.h"
#include "foundation/QorvException.h"
#include "platform/ThreadEntry.h"
#include "player/ConfiguredDriver.h"

namespace {

using playertest::CountContaining;
using playertest::FindInOrder;

int g_token; // any non-null module instance token

class PlayerLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        if (display != nullptr) {
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        unsetenv("DISPLAY");
    }
    void TearDown() override {
        if (hadDisplay_) {
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        }
    }
    void Enter(const std::string &fixture) { ASSERT_TRUE(folder_.Enter(fixture)); }
    std::vector<std::string> LogLines() const { return folder_.LogLines(); }
    void ExpectStartAndEnd(const std::vector<std::string> &lines, const std::string &driver) {
        const auto at = FindInOrder(
            lines, {"Creating Vyn core engine.",
                    "Driver type selected for creating device is '" + driver + ".'",
                    "The character-code of default is SHIFT-JIS.", "Deleting Vyn core engine."});
        for (std::size_t i = 0; i < at.size(); ++i) {
            ASSERT_NE(at[i], -1) << "line " << i << " missing or out of order";
        }
        EXPECT_EQ(CountContaining(lines, "Creating Vyn core engine."), 1);
        EXPECT_EQ(CountContaining(lines, "Deleting Vyn core engine."), 1);
    }

    playertest::FixtureFolder folder_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

TEST_F(PlayerLifecycle, EachFactoryMakesAndDeletesAPlayer) {
    Enter("english");
    struct Case {
        const char *label;
        std::function<qorv::QorvPlayer *()> make;
        unsigned width, height;
    };
    const Case cases[] = {
        {"factory with token",
         [] { return qorv::createQorvplayerEx(0, &g_token, 640, 480, false); }, 640, 480},
        {"factory without token",
         [] { return qorv::createQorvplayerEx(0, nullptr, 320, 240, false); }, 320, 240},
        {"factory of its own window", [] { return qorv::createQorvplayer(800, 600, false); }, 800,
         600},
        {"default constructor", [] { return qorv::QorvPlayerTestAccess::NewDefault(); }, 500, 375},
    };
    for (const Case &c : cases) {
        qorv::QorvPlayer *player = c.make();
        ASSERT_NE(player, nullptr) << c.label;
        qorv::QorvPlayerTestAccess access(*player);
        ASSERT_TRUE(access.CanVideoEngineBeUsed()) << c.label;
        EXPECT_EQ(access.ChildWindow(), 0u) << c.label; // a null driver shows nothing
        const irr::core::dimension2d<irr::u32> size = access.VideoDriver()->getScreenSize();
        EXPECT_EQ(size.Width, c.width) << c.label;
        EXPECT_EQ(size.Height, c.height) << c.label;
        player->Draw();
        qorv::deleteQorvplayer(player);
        const auto lines = LogLines();
        ExpectStartAndEnd(lines, "Null Driver");
        EXPECT_EQ(CountContaining(lines, "[ERROR  ]"), 0) << c.label;
        EXPECT_EQ(CountContaining(lines, "[WARNING]"), 0) << c.label;
    }
    qorv::deleteQorvplayer(nullptr);
}

// A thread of the engine whose work throws: the engine's log has one ERROR line naming the
// work, and the player goes on drawing.
TEST_F(PlayerLifecycle, AnEngineThreadsFailureIsOneErrorInTheLog) {
    Enter("english");
    qorv::QorvPlayer *player = qorv::createQorvplayer(320, 240, false);
    ASSERT_NE(player, nullptr);
    std::thread worker = qorv::platform::StartThread("a talk", [] { throw std::bad_alloc(); });
    worker.join();
    player->Draw();
    qorv::deleteQorvplayer(player);
    const auto lines = LogLines();
    EXPECT_EQ(CountContaining(lines, "[ERROR  ]"), 1);
    EXPECT_EQ(
        CountContaining(
            lines, "QorvPlayer: a talk failed: out of memory. That work ends; the show goes on."),
        1);
    ExpectStartAndEnd(lines, "Null Driver");
}

TEST_F(PlayerLifecycle, DrawingThreadIsFramed) {
    Enter("english");
    qorv::QorvPlayer *player = qorv::createQorvplayerEx(0, &g_token, 640, 480, false);
    bool started = false;
    std::thread drawing([&] {
        started = player->DrawThreadStart();
        for (int i = 0; i < 3; ++i) {
            player->Draw();
        }
        player->DrawThreadEnd();
    });
    drawing.join();
    qorv::deleteQorvplayer(player);
    EXPECT_TRUE(started);
    const auto lines = LogLines();
    const auto at = FindInOrder(
        lines, {"Creating Vyn core engine.", "QorvPlayer: CoInitialize succeeded. HRESULT = 0",
                "The drawing thread is begun.", "QorvPlayer: CoUninitialize was executed.",
                "The drawing thread is ended.", "Deleting Vyn core engine."});
    for (std::size_t i = 0; i < at.size(); ++i) {
        ASSERT_NE(at[i], -1) << "line " << i << " missing or out of order";
    }
    EXPECT_NE(lines[at[1]].find("[TRACE  ] "), std::string::npos) << lines[at[1]];
    EXPECT_NE(lines[at[2]].find("[INFO   ] "), std::string::npos) << lines[at[2]];
    EXPECT_NE(lines[at[4]].find("[INFO   ] "), std::string::npos) << lines[at[4]];
}

TEST_F(PlayerLifecycle, DrawThreadEndWithoutStartKeepsCom) {
    Enter("english");
    qorv::QorvPlayer *player = qorv::createQorvplayer(640, 480, false);
    EXPECT_TRUE(player->DrawThreadEnd());
    qorv::deleteQorvplayer(player);
    const auto lines = LogLines();
    EXPECT_EQ(CountContaining(lines, "The drawing thread is ended."), 1);
    EXPECT_EQ(CountContaining(lines, "QorvPlayer: CoUninitialize was executed."), 0);
}

TEST_F(PlayerLifecycle, DefaultDriverWithoutDisplayGivesNoDevice) {
    Enter("default-driver");
    qorv::QorvPlayer *player = qorv::createQorvplayerEx(0, nullptr, 640, 480, false);
    qorv::QorvPlayerTestAccess access(*player);
    EXPECT_EQ(access.Device(), nullptr);
    EXPECT_FALSE(access.CanVideoEngineBeUsed());
    EXPECT_TRUE(player->DrawThreadStart());
    player->Draw();
    player->Draw();
    EXPECT_TRUE(player->DrawThreadEnd());
    qorv::deleteQorvplayer(player);

    const auto lines = LogLines();
    const auto at = FindInOrder(
        lines,
        {"Creating Vyn core engine.", "Driver type selected for creating device is 'OpenGL.'",
         "QorvPlayer: driver type 4 is accelerated; 'OpenGL' is used.",
         "QorvPlayer: 'OpenGL' gave no device; 'Burning's Software Renderer' is used instead.",
         "Failed to create device of rendering engine. Video driver (Direct3D, OpenGL, etc.) may "
         "not be used.",
         "The character-code of default is SHIFT-JIS.", "Deleting Vyn core engine."});
    for (std::size_t i = 0; i < at.size(); ++i) {
        ASSERT_NE(at[i], -1) << "line " << i << " missing or out of order";
    }
    // The driver the configuration names, replaced, is a fact of the platform: information.
    // A driver that gives no device is a warning.
    EXPECT_NE(lines[at[2]].find("] [INFO   ] ["), std::string::npos) << lines[at[2]];
    EXPECT_NE(lines[at[3]].find("] [WARNING] ["), std::string::npos) << lines[at[3]];
    EXPECT_NE(lines[at[4]].find("[ERROR  ]"), std::string::npos) << lines[at[4]];
}

TEST_F(PlayerLifecycle, EmbeddingWithoutDisplayGivesNoDevice) {
    Enter("default-driver");
    // A made-up host window: with no display it never reaches Xlib.
    qorv::QorvPlayer *player = qorv::createQorvplayerEx(0x200001, &g_token, 640, 480, false);
    EXPECT_FALSE(qorv::QorvPlayerTestAccess(*player).CanVideoEngineBeUsed());
    EXPECT_EQ(qorv::QorvPlayerTestAccess(*player).ChildWindow(), 0u);
    player->Draw();
    qorv::deleteQorvplayer(player);
    EXPECT_EQ(CountContaining(LogLines(), "Failed to create device of rendering engine."), 1);
}

TEST_F(PlayerLifecycle, MalformedConfigurationThrows) {
    Enter("malformed");
    EXPECT_THROW(qorv::createQorvplayerEx(0, &g_token, 640, 480, false), qorv::QorvException);
    EXPECT_THROW(qorv::createQorvplayer(640, 480, false), qorv::QorvException);

    // Nothing of the failed start-up is in the way of the next player.
    folder_.Use("english");
    qorv::QorvPlayer *player = qorv::createQorvplayer(640, 480, false);
    EXPECT_TRUE(qorv::QorvPlayerTestAccess(*player).CanVideoEngineBeUsed());
    qorv::deleteQorvplayer(player);
    ExpectStartAndEnd(LogLines(), "Null Driver");
}

// A configuration the XML reader refuses (an entity declared in it) is told as a malformed one
// is, the exception's message naming the file, its line and why; it is never taken silently as
// the defaults.
TEST_F(PlayerLifecycle, ARefusedConfigurationThrowsWithItsLine) {
    Enter("entity");
    std::string told;
    try {
        qorv::deleteQorvplayer(qorv::createQorvplayer(640, 480, false));
    } catch (const qorv::QorvException &caught) {
        told = caught.GetMessage() != nullptr ? caught.GetMessage() : "";
    }
    EXPECT_NE(told.find("/VynConfig.xml:3: the document declares the entity 'driver' (our formats "
                        "declare no entities); it is not read."),
              std::string::npos)
        << told;

    folder_.Use("english");
    qorv::QorvPlayer *player = qorv::createQorvplayer(640, 480, false);
    EXPECT_TRUE(qorv::QorvPlayerTestAccess(*player).CanVideoEngineBeUsed());
    qorv::deleteQorvplayer(player);
}

TEST_F(PlayerLifecycle, PlayersOneAfterAnother) {
    Enter("english");
    for (int round = 0; round < 3; ++round) {
        qorv::QorvPlayer *player = qorv::createQorvplayerEx(0, &g_token, 400, 300, false);
        ASSERT_TRUE(qorv::QorvPlayerTestAccess(*player).CanVideoEngineBeUsed()) << round;
        std::thread drawing([player] {
            player->DrawThreadStart();
            player->Draw();
            player->DrawThreadEnd();
        });
        drawing.join();
        qorv::deleteQorvplayer(player);
        // The log starts afresh with every player.
        ExpectStartAndEnd(LogLines(), "Null Driver");
    }
}

// The scene-object list, time base and engine mutex are the process's: while one player lives
// both factories refuse another, and once it is deleted a new one is made.
TEST_F(PlayerLifecycle, OnePlayerPerProcess) {
    Enter("english");
    const std::string refusal = "one player per process is supported";
    const std::function<qorv::QorvPlayer *()> factories[] = {
        [] { return qorv::createQorvplayerEx(0, &g_token, 400, 300, false); },
        [] { return qorv::createQorvplayer(400, 300, false); },
    };
    for (const auto &first : factories) {
        qorv::QorvPlayer *player = first();
        ASSERT_NE(player, nullptr);
        for (const auto &second : factories) {
            EXPECT_EQ(second(), nullptr);
        }
        // The living player is untouched by the refusals.
        EXPECT_TRUE(qorv::QorvPlayerTestAccess(*player).CanVideoEngineBeUsed());
        player->Draw();
        const auto refused = LogLines();
        EXPECT_EQ(CountContaining(refused, refusal), 2);
        for (const std::string &line : refused) {
            if (line.find(refusal) != std::string::npos) {
                EXPECT_NE(line.find("[ERROR  ]"), std::string::npos) << line;
            }
        }
        EXPECT_EQ(CountContaining(refused, "Creating Vyn core engine."), 1);
        qorv::deleteQorvplayer(player);
    }
    // With none alive, a new one is made; deleting it with delete frees the process too.
    qorv::QorvPlayer *direct = qorv::createQorvplayer(200, 150, false);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(qorv::createQorvplayer(400, 300, false), nullptr);
    delete direct;
    qorv::QorvPlayer *again = qorv::createQorvplayer(400, 300, false);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(qorv::QorvPlayerTestAccess(*again).CanVideoEngineBeUsed());
    qorv::deleteQorvplayer(again);
    ExpectStartAndEnd(LogLines(), "Null Driver");
}

// The factories are the only road to a player: a host cannot build one beside them, on the
// heap or on its stack, and so cannot pass by the one-player rule.
static_assert(!std::is_constructible<qorv::QorvPlayer>::value, "no public default constructor");
static_assert(!std::is_constructible<qorv::QorvPlayer, int, int, bool>::value,
              "no public constructor of a player with its own window");
static_assert(
    !std::is_constructible<qorv::QorvPlayer, std::uintptr_t, void *, int, int, bool>::value,
    "no public constructor of a player in a host window");
static_assert(!std::is_copy_constructible<qorv::QorvPlayer>::value, "no copies");

TEST_F(PlayerLifecycle, GettersReadTheDeviceInput) {
    Enter("english");
    qorv::QorvPlayer *player = qorv::createQorvplayer(640, 480, false);
    irr::IrrlichtDevice *device = qorv::QorvPlayerTestAccess(*player).Device();
    ASSERT_NE(device, nullptr);
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = irr::EMIE_MOUSE_MOVED;
    event.MouseInput.X = 33;
    event.MouseInput.Y = 44;
    device->postEventFromUser(event);
    event.MouseInput.Event = irr::EMIE_RMOUSE_PRESSED_DOWN;
    device->postEventFromUser(event);
    EXPECT_EQ(player->getMouseButton(), 2);
    EXPECT_EQ(player->getMousePostionX(), 33);
    EXPECT_EQ(player->getMousePostionY(), 44);
    event.MouseInput.Event = irr::EMIE_MOUSE_WHEEL;
    event.MouseInput.Wheel = 2.0f;
    device->postEventFromUser(event);
    EXPECT_FLOAT_EQ(player->getMouseWheel(), 2.0f);
    EXPECT_EQ(player->getMouseButton(), 0);
    irr::SEvent key{};
    key.EventType = irr::EET_KEY_INPUT_EVENT;
    key.KeyInput.Key = irr::KEY_RETURN;
    key.KeyInput.PressedDown = true;
    device->postEventFromUser(key);
    EXPECT_EQ(player->getKeyHit(), irr::KEY_RETURN);
    qorv::deleteQorvplayer(player);
}

TEST_F(PlayerLifecycle, VSyncSettingIsRead) {
    Enter("english");
    struct Case {
        const char *item;
        bool expected;
    };
    const Case cases[] = {
        {"", true}, // the default
        {"<Item name=\"VSync\" type=\"bool\">false</Item>", false},
        {"<Item name=\"VSync\" type=\"bool\">true</Item>", true},
        {"<Group name=\"Log\"><Item name=\"VSync\" type=\"bool\">false</Item></Group>", true},
    };
    for (const Case &c : cases) {
        folder_.dir().write("VynConfig.xml", std::string("<?xml version=\"1.0\"?><VynCoreConfig>") +
                                                 c.item + "</VynCoreConfig>");
        qorv::ConfigData *config = qorv::ConfigData::GetInstance();
        ASSERT_NE(config, nullptr) << c.item;
        EXPECT_EQ(config->GetVSync(), c.expected) << c.item;
        qorv::ConfigData::DeleteInstance();
    }
}

// The program asks for the driver before its toolkit starts; the store read for that answer
// is the one its player starts with, so the files are read once. A file changed in between
// (here made malformed) is not read again until that player is gone.
TEST_F(PlayerLifecycle, DriverQuestionLeavesItsStoreForThePlayer) {
    struct Case {
        const char *fixture;
        bool openGl;
        const char *selected;
    };
    const Case cases[] = {
        {"opengl", true, "OpenGL"},         {"driver4", true, "OpenGL"},
        {"default-driver", true, "OpenGL"}, {"burning", false, "Burning's Software Renderer"},
        {"english", false, "Null Driver"},
    };
    Enter("english");
    for (const Case &c : cases) {
        folder_.Use(c.fixture);
        EXPECT_EQ(qorv::ConfiguredDriverUsesOpenGL(), c.openGl) << c.fixture;
        folder_.Use("malformed");
        qorv::QorvPlayer *player = nullptr;
        ASSERT_NO_THROW(player = qorv::createQorvplayer(320, 240, false)) << c.fixture;
        ASSERT_NE(player, nullptr) << c.fixture;
        qorv::deleteQorvplayer(player);
        const auto lines = LogLines();
        EXPECT_EQ(
            CountContaining(lines, std::string("Driver type selected for creating device is '") +
                                       c.selected + ".'"),
            1)
            << c.fixture;
        // The player took its store with it: the next one reads the file as it is now.
        EXPECT_THROW(qorv::createQorvplayer(320, 240, false), qorv::QorvException) << c.fixture;
    }
}

// A configuration that cannot be read leaves no store: the player reads it again and reports
// the error as it would have without the question.
TEST_F(PlayerLifecycle, DriverQuestionOnAMalformedFileLeavesTheErrorToThePlayer) {
    Enter("malformed");
    EXPECT_TRUE(qorv::ConfiguredDriverUsesOpenGL());
    EXPECT_THROW(qorv::createQorvplayer(320, 240, false), qorv::QorvException);
    folder_.Use("english");
    qorv::QorvPlayer *player = qorv::createQorvplayer(320, 240, false);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(qorv::QorvPlayerTestAccess(*player).CanVideoEngineBeUsed());
    qorv::deleteQorvplayer(player);
    ExpectStartAndEnd(LogLines(), "Null Driver");
}

const char kWithoutModulesVariable[] = "QORV_PLAYER_WITHOUT_MODULES_CHILD";

// Run by the test below in a copy of this program, with no module beside it.
TEST(PlayerWithoutModules, InAChildTheStartFails) {
    if (std::getenv(kWithoutModulesVariable) == nullptr) {
        GTEST_SKIP() << "runs only as the child of TheXmlModuleMissingFailsTheStart";
    }
    unsetenv("DISPLAY");
    qorvtest::TempDir dir;
    qorvtest::ExecutionFolder execution(dir.path());
    dir.write("VynConfig.xml", "<?xml version='1.0'?><VynCoreConfig></VynCoreConfig>");
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Refused each time, not by the one-player rule: the failed start gave its claim back.
    for (int round = 0; round < 2; ++round) {
        EXPECT_THROW(qorv::createQorvplayer(320, 240, false), qorv::QorvException) << round;
        EXPECT_THROW(qorv::createQorvplayerEx(0, &g_token, 320, 240, false), qorv::QorvException)
            << round;
    }
    const auto lines = playertest::ReadLines(dir.file("VynPlayer.log"));
    // The last start's log: one ERROR line naming the module and why it did not load.
    int errors = 0;
    for (const std::string &line : lines) {
        if (line.find("[ERROR  ]") != std::string::npos) {
            ++errors;
            EXPECT_NE(line.find("cannot load "), std::string::npos) << line;
            EXPECT_NE(line.find("/libqorvxml.so: "), std::string::npos) << line;
        }
    }
    EXPECT_EQ(errors, 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountContaining(lines, "Driver type selected"), 0);
}

// Without the XML module the configuration cannot be read: the engine does not start on
// defaults nobody chose, it says why in the log and the factory throws.
TEST(PlayerWithoutModules, TheXmlModuleMissingFailsTheStart) {
    qorvtest::TempDir dir;
    const std::string copy = qorvtest::CopyOfSelf(dir, "player_without_modules");
    ASSERT_FALSE(copy.empty());
    qorvtest::RunChildTest(copy, "PlayerWithoutModules.InAChildTheStartFails",
                           kWithoutModulesVariable);
}

TEST_F(PlayerLifecycle, JapaneseLogIsShiftJis) {
    Enter("japanese");
    qorv::deleteQorvplayer(qorv::createQorvplayer(640, 480, false));
    qorvtest::ProcessOptions options;
    options.folder = folder_.dir().path();
    const qorvtest::ProcessResult result = qorvtest::RunProcess(
        "sh",
        {"-c", "iconv -f CP932 -t UTF-8 VynPlayer.log | grep -c 'Vynコアエンジンを作成します。'"},
        options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "1\n");
}

} // namespace
