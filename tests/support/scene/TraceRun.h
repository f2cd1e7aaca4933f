#pragma once
// A script played by qorv-trace on the test program's display: its trace lines, the watched
// values and the shots it kept.
#include <map>
#include <string>
#include <vector>

namespace scenetest {

struct TraceOptions {
    std::string driver = "opengl"; //!< null, burning or opengl
    int width = 640;
    int height = 480;
    int frames = 10;
    std::string msPerFrame = "50/3";             //!< 16, 17, 17, ...: the meter reads 60 or 58
    std::vector<std::string> watches;            //!< "camera:Acam", ...
    std::vector<int> shots;                      //!< frames to keep as PNG
    std::vector<std::string> extra;              //!< more qorv-trace arguments (--at N:ACTION, ...)
    std::map<std::string, std::string> fixtures; //!< files written beside the script
    std::vector<std::string> unsetEnv;           //!< variables the run goes without
};

struct TraceResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::vector<std::string> frames;  //!< one line a frame
    std::vector<std::string> watched; //!< the watch lines, in order ("KIND:NAME ...")
    std::map<int, std::string> shots; //!< frame -> PNG path (in the test's shot folder)
};

//! Writes the script (and fixtures) into a temporary folder and runs qorv-trace on it.
TraceResult TraceRun(const std::string &script, const TraceOptions &options = {});

} // namespace scenetest
