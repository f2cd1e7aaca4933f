// The background colour of a script reaches the rendered frame: qorv-trace plays a bgcolor line
// with Burning's renderer on a private Xvfb and keeps a grab, which ImageMagick reads back.
#include <gtest/gtest.h>

#include <string>

#include "BinDir.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"

namespace {

TEST(PlayerTraceXvfb, BackgroundColourIsRendered) {
    if (!qorvtest::HaveProgram("convert")) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    qorvtest::XvfbServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    qorvtest::TempDir dir;
    const std::string shot = dir.file("bg.png");
    const std::string script = qorvtest::TestsDir() + "/scripts/player/bgcolor.qorv3";
    qorvtest::ProcessOptions options;
    options.folder = dir.path();
    options.setEnv["DISPLAY"] = server.display();
    const qorvtest::ProcessResult trace = qorvtest::RunProcess(
        qorvtest::BinDir() + "/qorv-trace",
        {"--driver", "burning", "--frames", "3", "--shot", "3:" + shot, script}, options);
    ASSERT_EQ(trace.exitCode, 0) << trace.err << trace.out;
    // The line runs in frame 1; frame 2 ends the play; frame 3 is grabbed.
    EXPECT_NE(trace.out.find("1 rendered line=1 prog=1 cgenv:bgcolor"), std::string::npos)
        << trace.out;

    const qorvtest::ProcessResult pixel = qorvtest::RunProcess(
        "convert", {shot, "-alpha", "off", "-format", "%[pixel:p{5,5}]", "info:"});
    ASSERT_EQ(pixel.exitCode, 0) << pixel.err;
    EXPECT_EQ(pixel.out, "srgb(255,127,0)");
}

} // namespace
