#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <sys/types.h>

namespace qorvtest {

//! A private Xvfb server on a display the server chooses itself (-displayfd), 1280x1024x24.
//! The constructor returns when the server is ready (a failed start is tried again) and sets
//! DISPLAY; the destructor stops this server (by its pid: SIGTERM, then SIGKILL) and restores
//! DISPLAY.
class XvfbServer {
public:
    XvfbServer();
    //! The same with `screenArgs` in place of "-screen 0 1280x1024x24" (for example
    //! {"-screen", "0", "1920x1080x24", "-extension", "GLX"}).
    explicit XvfbServer(const std::vector<std::string> &screenArgs);
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    //! True when the server is running.
    bool ok() const { return pid_ > 0 && !display_.empty(); }
    //! ":N"
    const std::string &display() const { return display_; }
    pid_t pid() const { return pid_; }
    //! Why the start failed, when !ok().
    const std::string &error() const { return error_; }

private:
    void Start(const std::vector<std::string> &screenArgs);
    void stop();
    pid_t pid_ = -1;
    std::string display_;
    std::string previousDisplay_;
    bool hadDisplay_ = false;
    std::string error_;
};

//! True when a program's output says that it could not open its display (GTK's or Xlib's
//! message): a start on a busy X server that is worth trying again.
bool DisplayRefused(const std::string &output);

//! A gtest environment that runs one XvfbServer for the whole test program:
//! ::testing::AddGlobalTestEnvironment(new qorvtest::XvfbEnvironment);
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    XvfbServer *server_ = nullptr;
};

} // namespace qorvtest
