// No exception leaves a host's call: every public member of the player (read from its header,
// so that a new one cannot be left out) is called with each of its allocations failing in turn,
// and the player plays a scene afterwards with no WARNING or ERROR line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>

#include "BinDir.h"
#include "FailingAllocation.h"
#include "PlayerLogSupport.h"
#include "ThreadStates.h"
#include "QorvDialogs.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "TempDir.h"
#include "foundation/QorvBase.h"
#include "foundation/QorvException.h"
#include "scene/Camera.h"

namespace {

using qorvtest::FailingAllocation;

//! What the calls are given; every text is made before the allocations fail.
struct Stage {
    qorv::QorvPlayer *player = nullptr;
    std::wstring script;     //!< the scene: a camera, a light, a drawing and a sound, named
    std::wstring text;       //!< a fresh copy of it for each call (playScript may write in it)
    std::wstring scriptFile; //!< the scene in a file
    std::wstring folder;     //!< the test's folder, the one search path
    const wchar_t *paths[2] = {nullptr, nullptr};
    std::wstring filFolder;  //!< a folder with the stub converter's description and library
    std::wstring filPath;    //!< that description
    std::wstring filText;    //!< FIL text with a first-line directive naming the stub
    std::wstring work;       //!< a folder for the capture settings
    std::wstring dictionary; //!< a speech file name (never read here)
    std::string longName;    //!< a narrow text too long for a string's own buffer
    wchar_t buffer[256] = {};
    qorv::QorvPlayer::QORVPLAYERCAPTURESTATUS status = {};
};

struct Row {
    const char *member;
    //! Run before each failing call with the allocations as ever (may be null).
    std::function<void(Stage &)> prepare;
    std::function<void(Stage &)> call;
    //! Past the first 20, only every so many allocations fails: a player's start-up makes
    //! thousands.
    long every = 1;
    //! The call writes a text into the stage's buffer: whatever fails, it leaves one there.
    bool writesBuffer = false;
};

void LoadStub(Stage &s) {
    if (!s.player->getFilExist(L"Stub")) {
        s.player->loadFil(s.filPath.c_str());
    }
}

void MakePlayer(Stage &s) {
    if (s.player == nullptr) {
        s.player = qorv::createQorvplayer(160, 120, false);
    }
}

//! The scene from its start, loaded from its text.
void PlayFromText(Stage &s) {
    std::wstring text = s.script;
    s.player->playScript(&text[0], s.paths, false);
}

void DeletePlayer(Stage &s) {
    qorv::deleteQorvplayer(s.player);
    s.player = nullptr;
}

//! A player of a factory: the engine exception is what the factories are documented to throw.
template <class Make> void Start(Stage &s, Make make) {
    try {
        s.player = make();
    } catch (const qorv::QorvException &) {
    }
}

//! A player with the scene played, to be deleted.
void PlayedPlayer(Stage &s) {
    MakePlayer(s);
    PlayFromText(s);
    for (int frame = 0; frame < 6; ++frame) {
        s.player->Draw();
    }
}

// One row for each public member; overloads have one row each, in the header's order.
const std::vector<Row> &Rows() {
    static const std::vector<Row> rows = {
        {"DrawThreadStart", nullptr, [](Stage &s) { s.player->DrawThreadStart(); }},
        {"DrawThreadEnd", nullptr, [](Stage &s) { s.player->DrawThreadEnd(); }},
        // The frames of a play from its start: each runs a line.
        {"Draw", PlayFromText,
         [](Stage &s) {
             for (int frame = 0; frame < 6; ++frame) {
                 s.player->Draw();
             }
         }},
        {"getMouseButton", nullptr, [](Stage &s) { s.player->getMouseButton(); }},
        {"getMousePostionX", nullptr, [](Stage &s) { s.player->getMousePostionX(); }},
        {"getMousePostionY", nullptr, [](Stage &s) { s.player->getMousePostionY(); }},
        {"getMouseWheel", nullptr, [](Stage &s) { s.player->getMouseWheel(); }},
        {"getKeyHit", nullptr, [](Stage &s) { s.player->getKeyHit(); }},
        {"playScript", nullptr,
         [](Stage &s) { s.player->playScript(&s.text[0], s.paths, false); }},
        {"playScriptFile", nullptr,
         [](Stage &s) { s.player->playScriptFile(s.scriptFile.c_str(), s.paths, false); }},
        {"playScriptNoReset", nullptr,
         [](Stage &s) { s.player->playScriptNoReset(&s.text[0], s.paths, false); }},
        {"playScriptFileNoReset", nullptr,
         [](Stage &s) { s.player->playScriptFileNoReset(s.scriptFile.c_str(), s.paths, false); }},
        {"playFromStart", nullptr, [](Stage &s) { s.player->playFromStart(false); }},
        {"playFromStartNoReset", nullptr, [](Stage &s) { s.player->playFromStartNoReset(false); }},
        {"setScript", nullptr, [](Stage &s) { s.player->setScript(&s.text[0], s.paths); }},
        {"setScriptFile", nullptr,
         [](Stage &s) { s.player->setScriptFile(s.scriptFile.c_str(), s.paths); }},
        {"playAt", nullptr, [](Stage &s) { s.player->playAt(2); }},
        {"idlingAt", nullptr, [](Stage &s) { s.player->idlingAt(2); }},
        {"play", nullptr, [](Stage &s) { s.player->play(); }},
        {"pause", nullptr, [](Stage &s) { s.player->pause(); }},
        {"stop", nullptr, [](Stage &s) { s.player->stop(); }},
        {"seekScript", [](Stage &s) { s.player->playFromStart(false); },
         [](Stage &s) { s.player->seekScript(0.5f); }},
        {"skipTo", nullptr, [](Stage &s) { s.player->skipTo(3); }},
        {"releaseIdling", nullptr, [](Stage &s) { s.player->releaseIdling(); }},
        {"stepForwardLine", nullptr, [](Stage &s) { s.player->stepForwardLine(); }},
        {"stepBackwardLine", nullptr, [](Stage &s) { s.player->stepBackwardLine(); }},
        {"stepForwardMark", nullptr, [](Stage &s) { s.player->stepForwardMark(); }},
        {"stepBackwardMark", nullptr, [](Stage &s) { s.player->stepBackwardMark(); }},
        {"getStatusPlay", nullptr, [](Stage &s) { s.player->getStatusPlay(); }},
        {"getStatusPause", nullptr, [](Stage &s) { s.player->getStatusPause(); }},
        {"getStatusSeek", nullptr, [](Stage &s) { s.player->getStatusSeek(); }},
        {"getStatusScriptSet", nullptr, [](Stage &s) { s.player->getStatusScriptSet(); }},
        {"didPlayEnd", nullptr, [](Stage &s) { s.player->didPlayEnd(); }},
        {"getStatusSkipProcessing", nullptr, [](Stage &s) { s.player->getStatusSkipProcessing(); }},
        {"getLinenumber", nullptr, [](Stage &s) { s.player->getLinenumber(); }},
        {"getProgress", nullptr, [](Stage &s) { s.player->getProgress(); }},
        {"setVolume", nullptr, [](Stage &) { qorv::QorvPlayer::setVolume(50, 0, 100, false); }},
        {"setUseCurtain", nullptr, [](Stage &s) { s.player->setUseCurtain(true); }},
        {"getUseCurtain", nullptr, [](Stage &s) { s.player->getUseCurtain(); }},
        {"setUseConverter", nullptr, [](Stage &s) { s.player->setUseConverter(false); }},
        {"getUseConverter", nullptr, [](Stage &s) { s.player->getUseConverter(); }},
        {"setScriptFromFil", nullptr, [](Stage &s) { s.player->setScriptFromFil(false); }},
        {"getScriptFromFil", nullptr, [](Stage &s) { s.player->getScriptFromFil(); }},
        {"setVoiceUserFiles", nullptr,
         [](Stage &s) {
             s.player->setVoiceUserFiles(s.dictionary.c_str(), s.dictionary.c_str());
         }},
        {"interruptScript", nullptr,
         [](Stage &s) { s.player->interruptScript(s.script.c_str(), s.paths, false); }},
        {"interruptScriptThenReturn", nullptr,
         [](Stage &s) { s.player->interruptScriptThenReturn(s.script.c_str(), s.paths, false); }},
        {"returnToMainScript", nullptr, [](Stage &s) { s.player->returnToMainScript(); }},
        {"getStatusInterruptPlay", nullptr, [](Stage &s) { s.player->getStatusInterruptPlay(); }},
        {"setCaptureParameter", nullptr,
         [](Stage &s) {
             s.player->setCaptureParameter(s.work.c_str(), s.work.c_str(), L"a capture's name", 1,
                                           1, 1, 1, 1, 1, false);
         }},
        {"setCaptureOptions", nullptr, [](Stage &s) { s.player->setCaptureOptions(false); }},
        {"setCaptureThumbnailLineNo", nullptr,
         [](Stage &s) { s.player->setCaptureThumbnailLineNo(0xFFFFFFFFu); }},
        {"getCaptureStatus", [](Stage &s) { s.status.size = sizeof s.status; },
         [](Stage &s) { s.player->getCaptureStatus(&s.status); }},
        {"getStatusPossibleCapture", nullptr,
         [](Stage &s) { s.player->getStatusPossibleCapture(); }},
        {"getScriptForCapture", nullptr,
         [](Stage &s) { s.player->getScriptForCapture(s.script.c_str()); }},
        {"getCameraByname", nullptr, [](Stage &s) { s.player->getCameraByname("cam"); }},
        {"getMovieByname", nullptr, [](Stage &s) { s.player->getMovieByname("cam"); }},
        {"getSoundByname", nullptr, [](Stage &s) { s.player->getSoundByname("beep"); }},
        {"getLightByname", nullptr, [](Stage &s) { s.player->getLightByname("lamp"); }},
        {"getDrawingByname", nullptr, [](Stage &s) { s.player->getDrawingByname("board"); }},
        {"getSetByname", nullptr, [](Stage &s) { s.player->getSetByname("cam"); }},
        {"getPropByname", nullptr, [](Stage &s) { s.player->getPropByname("cam"); }},
        {"getPartsByname", nullptr, [](Stage &s) { s.player->getPartsByname("cam"); }},
        {"getModelByname", nullptr, [](Stage &s) { s.player->getModelByname("cam"); }},
        {"getCharacterByname", nullptr, [](Stage &s) { s.player->getCharacterByname("cam"); }},
        {"getMocapByname", nullptr, [](Stage &s) { s.player->getMocapByname("cam"); }},
        {"GetNumberOfCharacters", nullptr, [](Stage &s) { s.player->GetNumberOfCharacters(); }},
        {"switchCamera", nullptr,
         [](Stage &s) { s.player->switchCamera(s.player->getCameraByname("cam")); }},
        {"getCameraOperatingNow", nullptr, [](Stage &s) { s.player->getCameraOperatingNow(); }},
        {"forceCamera", nullptr,
         [](Stage &s) {
             s.player->forceCamera(true, 1, 2, 3, 0, 0, 0, 45);
             s.player->forceCamera(false, 0, 0, 0, 0, 0, 0, 0);
         }},
        {"getCameraPosition", nullptr,
         [](Stage &s) {
             float x, y, z, rx, ry, rz, angle;
             s.player->getCameraPosition(x, y, z, rx, ry, rz, angle);
         }},
        {"CameraAutoswitching", nullptr,
         [](Stage &s) { s.player->CameraAutoswitching(false, s.longName.c_str()); }},
        {"loadFil", [](Stage &s) { s.player->removeFilAll(); },
         [](Stage &s) { s.player->loadFil(s.filPath.c_str()); }},
        {"loadFilFromPath", nullptr,
         [](Stage &s) { s.player->loadFilFromPath(s.filFolder.c_str(), true); }},
        {"getNumberOfLoadedFil", LoadStub, [](Stage &s) { s.player->getNumberOfLoadedFil(); }},
        {"getFilName", LoadStub, [](Stage &s) { s.player->getFilName(0); }},
        {"getFilExist", LoadStub, [](Stage &s) { s.player->getFilExist(L"Stub"); }},
        {"getFilPath", LoadStub, [](Stage &s) { s.player->getFilPath(L"Stub"); }},
        {"removeFil", LoadStub, [](Stage &s) { s.player->removeFil(L"Stub"); }},
        {"removeFilAll", LoadStub, [](Stage &s) { s.player->removeFilAll(); }},
        {"filProcess", LoadStub,
         [](Stage &s) {
             s.player->filProcess(s.filText.c_str(), L"Stub", s.buffer, 256, -1, -1);
         },
         1, true},
        {"filProcessNoSetup", LoadStub,
         [](Stage &s) {
             s.player->filProcessNoSetup(s.filText.c_str(), L"Stub", s.buffer, 256, -1, -1);
         },
         1, true},
        {"getFilNameFromText", nullptr,
         [](Stage &s) { s.player->getFilNameFromText(s.filText.c_str(), s.buffer, 256); }, 1,
         true},
        {"getFilTextWithoutFilter", nullptr,
         [](Stage &s) { s.player->getFilTextWithoutFilter(s.filText.c_str()); }},
        {"getUnZipFunction", nullptr, [](Stage &s) { s.player->getUnZipFunction(); }},
        {"getCollectContentsFunction", nullptr,
         [](Stage &s) { s.player->getCollectContentsFunction(); }},
        {"getLogFilePath", nullptr, [](Stage &s) { s.player->getLogFilePath(); }},
        {"getLogProblem", nullptr, [](Stage &s) { s.player->getLogProblem(); }},
        {"getLogOutputPath", nullptr, [](Stage &s) { s.player->getLogOutputPath(); }},
        {"ConvertUnicodeToSjis", nullptr,
         [](Stage &s) { delete[] qorv::QorvPlayer::ConvertUnicodeToSjis(s.script.c_str()); }},
        {"getScriptEncoding", nullptr, [](Stage &s) { s.player->getScriptEncoding(); }},
        {"getScriptEncoding", nullptr,
         [](Stage &s) {
             qorv::QorvBase *camera = s.player->getCameraByname("cam");
             qorv::QorvPlayer::getScriptEncoding(static_cast<void *>(camera));
         }},
        {"getScriptEncoding", nullptr,
         [](Stage &s) { s.player->getScriptEncoding("//! QORV Version 3.0 UTF-8\n"); }},
        {"getWindowHandle", nullptr, [](Stage &s) { s.player->getWindowHandle(); }},
        {"getTypeArgumentCode", nullptr, [](Stage &) { qorv::QorvPlayer::getTypeArgumentCode(); }},
        // Each deletion takes a player made for it (here a new one, below one that played);
        // what follows makes the next.
        {"~QorvPlayer", MakePlayer, DeletePlayer},
    };
    return rows;
}

// One row for each function the header exports beside the class.
const std::vector<Row> &FunctionRows() {
    static const std::vector<Row> rows = {
        {"createQorvplayerEx", DeletePlayer,
         [](Stage &s) {
             static int token;
             Start(s, [] { return qorv::createQorvplayerEx(0, &token, 160, 120, false); });
         },
         40},
        {"createQorvplayer", DeletePlayer,
         [](Stage &s) { Start(s, [] { return qorv::createQorvplayer(160, 120, false); }); }, 40},
        {"deleteQorvplayer", PlayedPlayer, DeletePlayer},
    };
    return rows;
}

//! The public members the header declares, with the number of their declarations (the
//! constructors, private, and what is deleted left out), and the functions it exports beside
//! the class.
struct HeaderApi {
    std::map<std::string, int> members;
    std::map<std::string, int> functions;
};

HeaderApi ReadHeader() {
    std::ifstream header(QORV_PLAYER_HEADER);
    HeaderApi api;
    const std::regex name("(~?[A-Za-z_][A-Za-z0-9_]*)\\(");
    const std::regex function("^QORV_API [^(]*?\\b(\\w+)\\(");
    bool inside = false;
    std::string line;
    while (std::getline(header, line)) {
        std::smatch found;
        if (line.rfind("class QORV_API QorvPlayer ", 0) == 0) {
            inside = true;
            continue;
        }
        if (line.rfind("private:", 0) == 0) {
            inside = false;
        }
        if (!inside) {
            // Declared twice (before the class and after it): one row each.
            if (std::regex_search(line, found, function)) {
                api.functions[found[1]] = 1;
            }
            continue;
        }
        const std::size_t text = line.find_first_not_of(' ');
        if (text == std::string::npos || line.compare(text, 2, "//") == 0 ||
            line.find("= delete") != std::string::npos) {
            continue;
        }
        if (std::regex_search(line, found, name)) {
            ++api.members[found[1]];
        }
    }
    return api;
}

//! Each declaration has as many rows, and each row names a declaration.
void ExpectRowsOf(const std::map<std::string, int> &declared, const std::vector<Row> &table) {
    std::map<std::string, int> rows;
    for (const Row &row : table) {
        ++rows[row.member];
    }
    for (const auto &name : declared) {
        EXPECT_EQ(rows[name.first], name.second) << name.first << ": declarations and rows differ";
    }
    for (const auto &row : rows) {
        EXPECT_EQ(declared.count(row.first), 1u) << row.first << " is not declared for hosts";
    }
}

class HostCallFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Enter("english"));
        const std::string root = folder_.dir().path();
        s_.folder = Wide(root);
        s_.paths[0] = s_.folder.c_str();
        const std::string beep = folder_.dir().write("beep.wav", Wave());
        s_.script = L"//! QORV Version 3.0\n"
                    L"camera:position(name=cam, x=0, y=1, z=-5)\n"
                    L"light:point(name=lamp)\n"
                    L"drawing:openbase(name=board, x=10, y=10, width=100, height=50)\n"
                    L"sound:open(name=beep, filename=" +
                    Wide(beep) +
                    L")\n"
                    L"captionout()\n";
        s_.scriptFile = Wide(folder_.dir().write("scene.qorv3", Narrow(s_.script)));
        const std::string stub = qorvtest::BinDir() + "/plugins/test/fil_stub";
        folder_.dir().write("fil/stub.fil", ReadFile(stub + "/stub.fil"));
        folder_.dir().write("fil/libqorv_fil_stub.so", ReadFile(stub + "/libqorv_fil_stub.so"));
        s_.filFolder = Wide(folder_.dir().file("fil"));
        s_.filPath = s_.filFolder + L"/stub.fil";
        s_.filText = L"//!textfilter=\"Stub\"\na line\n";
        s_.work = Wide(folder_.dir().file("work"));
        s_.dictionary = Wide(folder_.dir().file("no-dictionary.dic"));
        s_.longName = std::string(64, 'c');
        MakePlayer(s_);
        ASSERT_NE(s_.player, nullptr);
    }
    void TearDown() override { qorv::deleteQorvplayer(s_.player); }

    static std::wstring Wide(const std::string &text) { return {text.begin(), text.end()}; }
    static std::string Narrow(const std::wstring &text) {
        return std::string(text.begin(), text.end());
    }
    //! A tenth of a second of 16-bit mono PCM at 8000 Hz, silent.
    static std::string Wave() {
        const std::uint32_t data = 1600;
        std::string bytes = "RIFF";
        const auto put = [&bytes](std::uint32_t value, int size) {
            for (int i = 0; i < size; ++i) {
                bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
            }
        };
        put(36 + data, 4);
        bytes += "WAVEfmt ";
        put(16, 4);
        put(1, 2);        // PCM
        put(1, 2);        // mono
        put(8000, 4);     // samples a second
        put(8000 * 2, 4); // bytes a second
        put(2, 2);        // bytes a frame
        put(16, 2);       // bits a sample
        bytes += "data";
        put(data, 4);
        return bytes + std::string(data, '\0');
    }
    static std::string ReadFile(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    //! Where the log ends now; its lines from there. The log grows by thousands of lines: it
    //! is not read again from its start for each row.
    std::streamoff LogEnd() const {
        std::ifstream log(folder_.dir().file("VynPlayer.log"), std::ios::binary | std::ios::ate);
        return log ? static_cast<std::streamoff>(log.tellg()) : 0;
    }
    std::vector<std::string> LogSince(std::streamoff mark) const {
        std::ifstream log(folder_.dir().file("VynPlayer.log"), std::ios::binary);
        log.seekg(mark);
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    //! The scene plays to its end (or to an interrupt's idling end), makes its objects, and the
    //! log gets no WARNING or ERROR line meanwhile.
    void ExpectPlays(const std::string &after) {
        MakePlayer(s_);
        ASSERT_NE(s_.player, nullptr) << after;
        const std::streamoff mark = LogEnd();
        s_.text = s_.script;
        ASSERT_TRUE(s_.player->playScript(&s_.text[0], s_.paths, false)) << after;
        // Each frame runs at most one line: a bound, not a wait.
        for (int frame = 0;
             frame < 100 && !s_.player->didPlayEnd() && s_.player->getStatusInterruptPlay() != 2;
             ++frame) {
            s_.player->Draw();
        }
        EXPECT_TRUE(s_.player->didPlayEnd() || s_.player->getStatusInterruptPlay() == 2) << after;
        EXPECT_NE(s_.player->getCameraByname("cam"), nullptr) << after;
        EXPECT_NE(s_.player->getLightByname("lamp"), nullptr) << after;
        EXPECT_NE(s_.player->getDrawingByname("board"), nullptr) << after;
        EXPECT_NE(s_.player->getSoundByname("beep"), nullptr) << after;
        for (const std::string &line : LogSince(mark)) {
            EXPECT_EQ(line.find("[ERROR"), std::string::npos) << after << ": " << line;
            EXPECT_EQ(line.find("[WARNING"), std::string::npos) << after << ": " << line;
        }
    }

    playertest::NoDisplay noDisplay_;
    playertest::FixtureFolder folder_;
    Stage s_;
};

TEST_F(HostCallFailure, EveryHostCallHasItsRows) {
    const HeaderApi api = ReadHeader();
    // The header is read: a path or a layout the parse no longer knows fails here.
    ASSERT_GT(api.members.size(), 80u);
    ASSERT_EQ(api.functions.size(), 3u);
    ExpectRowsOf(api.members, Rows());
    ExpectRowsOf(api.functions, FunctionRows());
}

TEST_F(HostCallFailure, NoFailedAllocationLeavesAHostCall) {
    ExpectPlays("the first play");
    long failedTotal = 0;
    long toldTotal = 0;
    for (const std::vector<Row> *table : {&Rows(), &FunctionRows()}) {
        for (const Row &row : *table) {
            // A new player starts its log afresh: what was told is counted with one player.
            const bool onePlayer = table == &Rows() && std::string(row.member) != "~QorvPlayer";
            const std::streamoff mark = LogEnd();
            // The Nth allocation of the call fails, for N = 1, 2, ... until the call makes
            // fewer.
            long failed = 0;
            for (long nth = 1;; nth += nth < 20 ? 1 : row.every) {
                if (row.prepare) {
                    row.prepare(s_);
                }
                s_.text = s_.script;
                std::fill(std::begin(s_.buffer), std::end(s_.buffer), L'x');
                FailingAllocation::Arm(nth);
                try {
                    row.call(s_);
                } catch (...) {
                    FailingAllocation::Disarm();
                    ADD_FAILURE() << row.member << " let an exception out when its " << nth
                                  << ". allocation failed";
                }
                const bool thrown = FailingAllocation::Disarm();
                if (row.writesBuffer) {
                    EXPECT_NE(std::find(std::begin(s_.buffer), std::end(s_.buffer), L'\0'),
                              std::end(s_.buffer))
                        << row.member << " left no text in the buffer when its " << nth
                        << ". allocation failed";
                }
                if (!thrown) {
                    break;
                }
                ++failed;
            }
            failedTotal += failed;
            if (onePlayer) {
                // Each failure is told at most once: a call that caught it tells it, an
                // enclosing one sees no exception.
                long told = 0;
                for (const std::string &line : LogSince(mark)) {
                    told +=
                        line.find("failed: out of memory. It has no effect") != std::string::npos;
                }
                EXPECT_LE(told, failed) << row.member;
                toldTotal += told;
            }
            ExpectPlays(std::string("after ") + row.member + " (" + std::to_string(failed) +
                        " allocations failed)");
            if (HasFatalFailure()) {
                return;
            }
        }
    }
    // The failures were made, and told: the loading calls and the start-up alone allocate a
    // great deal.
    EXPECT_GT(failedTotal, 1000);
    EXPECT_GT(toldTotal, 100);
}

} // namespace

namespace {

//! A host's dialogs that throw from one of the capture's calls and answer the others.
class ThrowingDialogs : public qorv::QorvDialogs {
public:
    enum Where { Settings, Panel, Closing };
    explicit ThrowingDialogs(Where where) : where_(where) {}
    qorv::DialogAnswer MessageBox(const qorv::WSTRING &, const qorv::WSTRING &, qorv::DialogButtons,
                                  qorv::DialogIcon, qorv::DialogAnswer answer) override {
        return answer;
    }
    qorv::DialogAnswer AskQuestion(const qorv::WSTRING &, const qorv::WSTRING &, bool,
                                   qorv::DialogAnswer answer) override {
        return answer;
    }
    int CaptureSettings(qorv::CToWMV &) override {
        if (where_ == Settings) {
            throw std::runtime_error("the host's settings dialog broke");
        }
        return 1;
    }
    void ShowCapturing(const qorv::CapturingTexts &, std::uintptr_t,
                       std::function<void(int)>) override {
        if (where_ == Panel) {
            throw std::runtime_error("the host's panel broke");
        }
    }
    void CloseCapturing() override {
        if (where_ == Closing) {
            throw std::runtime_error("the host's panel broke as it closed");
        }
    }

private:
    Where where_;
};

// What a host's dialog throws passes back through the engine to the call that showed it, which
// tells it and fails; the capture it was asked for has not begun, and the player plays on.
TEST_F(HostCallFailure, AHostDialogThatThrowsEndsOnlyItsCall) {
    const struct {
        ThrowingDialogs::Where where;
        const char *told;
    } cases[] = {
        {ThrowingDialogs::Settings,
         "QorvPlayer: playScript failed: the host's settings dialog broke."},
        {ThrowingDialogs::Panel, "QorvPlayer: playScript failed: the host's panel broke."},
    };
    for (const auto &c : cases) {
        ThrowingDialogs dialogs(c.where);
        qorv::QorvDialogs::Set(&dialogs);
        const std::streamoff mark = LogEnd();
        s_.text = s_.script;
        bool played = true;
        EXPECT_NO_THROW(played = s_.player->playScript(&s_.text[0], s_.paths, true)) << c.told;
        qorv::QorvDialogs::Set(nullptr);
        EXPECT_FALSE(played) << c.told;
        EXPECT_FALSE(qorv::QorvPlayerTestAccess(*s_.player).Capturing()) << c.told;
        int told = 0;
        for (const std::string &line : LogSince(mark)) {
            told += line.find(c.told) != std::string::npos;
        }
        EXPECT_EQ(told, 1) << c.told;
        ExpectPlays(c.told);
    }
}

//! The entries of `folder`.
int EntriesOf(const std::string &folder) {
    int count = 0;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

// A stop whose allocation fails while it ends a capture (the end's texts, the panel, the
// encoding's start) leaves none of the capture's files behind, however far it got: for each of
// its first 60 allocations.
TEST_F(HostCallFailure, AStopWhoseAllocationFailsLeavesNoCaptureFiles) {
    qorvtest::TempDir work;
    qorvtest::TempDir out;
    const std::wstring work16(work.path().begin(), work.path().end());
    const std::wstring out16(out.path().begin(), out.path().end());
    for (long nth = 1; nth <= 60; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " of stop failed");
        s_.player->setCaptureParameter(work16.c_str(), out16.c_str(), L"stopped.wmv", 1, 1, 1, 1, 1,
                                       1, false);
        s_.text = s_.script;
        ASSERT_TRUE(s_.player->playScript(&s_.text[0], s_.paths, true));
        for (int frame = 0; frame < 3; ++frame) {
            s_.player->Draw();
        }
        ASSERT_EQ(EntriesOf(work.path()), 1) << "the capture's own folder";
        FailingAllocation::Arm(nth);
        EXPECT_NO_THROW(s_.player->stop());
        const bool thrown = FailingAllocation::Disarm();
        EXPECT_FALSE(qorv::QorvPlayerTestAccess(*s_.player).Capturing());
        // A folder goes on the process's later-work thread: waited for, until a deadline that
        // only ends a run that leaves it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (EntriesOf(work.path()) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(EntriesOf(work.path()), 0);
        if (!thrown)
            break;
    }
}

// A panel that throws as the deletion closes it ends no more of the deletion than its own step:
// the player's threads go with it, and the next player starts and plays.
TEST_F(HostCallFailure, APanelThatThrowsAsItClosesStopsNoOtherStepOfTheDeletion) {
    DeletePlayer(s_);
    // The first player started the engine's lasting worker: counted from the second.
    const std::size_t threads = qorvtest::ThreadIds().size();
    ThrowingDialogs dialogs(ThrowingDialogs::Closing);
    qorv::QorvDialogs::Set(&dialogs);
    MakePlayer(s_);
    s_.text = s_.script;
    ASSERT_TRUE(s_.player->playScript(&s_.text[0], s_.paths, true));
    for (int frame = 0; frame < 6; ++frame) {
        s_.player->Draw();
    }
    EXPECT_NO_THROW(DeletePlayer(s_));
    qorv::QorvDialogs::Set(nullptr);
    EXPECT_EQ(qorvtest::ThreadIds().size(), threads);
    ExpectPlays("after a deletion whose panel threw");
}

} // namespace
