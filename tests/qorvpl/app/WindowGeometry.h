#pragma once
// A window's place and size on the test's X server, as xdotool reports them.
#include <cstdlib>
#include <sstream>
#include <string>

#include "RunProcess.h"

namespace qorvpltest {

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

//! Zeros when xdotool cannot tell.
inline Geometry GeometryOf(const std::string &window) {
    Geometry g;
    const qorvtest::ProcessResult result =
        qorvtest::RunProcess("xdotool", {"getwindowgeometry", "--shell", window});
    std::istringstream lines(result.exitCode == 0 ? result.out : std::string());
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X")
            g.x = value;
        else if (key == "Y")
            g.y = value;
        else if (key == "WIDTH")
            g.width = value;
        else if (key == "HEIGHT")
            g.height = value;
    }
    return g;
}

} // namespace qorvpltest
