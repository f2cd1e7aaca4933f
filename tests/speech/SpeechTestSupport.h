#pragma once
// The speech tests' world: a configuration whose Open JTalk command is a fake script written
// by the test (it records its arguments and text and writes a prepared WAVE), and checks on
// the child processes and temporary files left behind.
#include <string>
#include <vector>

#include "ExecutionFolder.h"
#include "TempDir.h"

namespace audiotest {

//! A fake open_jtalk and a configuration naming it, its dictionary folder and voice file.
//! The store is rebuilt for the object's life.
class FakeOpenJTalk {
public:
    //! What the fake does besides recording: exits with `exitStatus` (0: after copying the
    //! prepared WAVE to the -ow file) and, while the file "slow" exists, first sleeps until it is
    //! killed: only a stop or a takeover that kills it lets a test go on.
    explicit FakeOpenJTalk(int exitStatus = 0);
    ~FakeOpenJTalk();
    FakeOpenJTalk(const FakeOpenJTalk &) = delete;
    FakeOpenJTalk &operator=(const FakeOpenJTalk &) = delete;

    //! Writes VynConfig.xml with these three settings (defaults: the fake and its folders)
    //! and `extra` (items and groups of VynCoreConfig), and builds the store again.
    void Configure(const std::string &command, const std::string &dictionary,
                   const std::string &voiceFile, const std::string &extra = "");

    const std::string &Command() const { return command_; }
    std::string Dictionary() const { return dir_.file("dic"); }
    std::string VoiceFile() const { return dir_.file("voice.htsvoice"); }
    //! The WAVE the fake writes: 48000 Hz mono 16-bit, `Samples()` samples of 8000.
    static unsigned Samples() { return 4800; }

    //! Makes each run sleep until it is killed (in a child of the script), until SetSlow(false).
    void SetSlow(bool slow);
    //! True once the fake has started `count` times.
    int Runs() const;
    //! The texts it was given, one line each, in order.
    std::vector<std::string> Texts() const;
    //! The process id of the last run (its process group).
    int LastPid() const;

private:
    qorvtest::TempDir dir_;
    qorvtest::ExecutionFolder execution_;
    std::string command_;
};

//! Children of this process that are zombies.
int ZombieChildren();
//! Processes still running in the process group `group` (zombies aside).
int ProcessesInGroup(int group);
//! Files named "opjtmp*" in the process's private temporary folder.
std::vector<std::string> SpeechTemporaryFiles();

//! The Japanese voice the build puts beside the programs (bin/voice), as the shipped
//! configuration names it.
std::string ShippedVoiceFile();

} // namespace audiotest
