#pragma once
// The Japanese synthesiser the speech engine expects, standing on Debian's open_jtalk command:
// each synthesis runs the command once as a child process. Nothing else starts that child.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qorv {
namespace platform {

class OpenJTalkCommand {
public:
    //! How one run of the command ended.
    struct Result {
        bool started = false;            //!< the child was spawned
        bool cancelled = false;          //!< the cancel flag ended it (it was killed)
        int exitStatus = -1;             //!< its exit status; -1 when it did not exit by itself
        int error = 0;                   //!< errno of a temporary file or a spawn that failed
        std::vector<unsigned char> wave; //!< the WAVE file it wrote (exit status 0 only)
    };

    //! Receives each line the child writes on its standard output or error (without the line
    //! feed), on the thread that runs the synthesis.
    typedef std::function<void(const std::string &line)> LineSink;

    //! Records the command, the dictionary folder and the voice file (UTF-8 paths).
    OpenJTalkCommand(const std::string &command, const std::string &dictionary,
                     const std::string &voiceFile);

    //! Checks that the command is an executable file, the dictionary a folder and the voice a
    //! readable file; 0 when all three are there, else the errno of the first that is not.
    //! `missing` receives the path that failed.
    int Check(std::string *missing = nullptr) const;

    //! The engine's values, recorded for the next synthesis. Alpha is kept but never passed:
    //! the voice's own all-pass constant fits it.
    void SetAlphaPitch(double alpha, double pitch);
    void SetSpeed(int speed);
    void SetVolume(double volume);
    void SetIntonation(double intonation);
    double GetAlpha() const;
    //! The voice's own controls for the next synthesis: a pitch shift in half tones added to
    //! the one the pitch gives, and an all-pass constant ("-a"); each only when `has...`.
    void SetVoiceShape(bool hasHalfTone, double halfTone, bool hasAllPass, double allPass);

    //! Synthesises UTF-8 text (one line the command keeps whole): writes it to "opjtmpN.txt"
    //! in the process's private temporary folder (N the calling thread's id; both files are
    //! made with O_EXCL and removed on every path), runs the command (Run) and reads back
    //! "opjtmpN.wav" when it exits with status 0.
    Result Synthesize(const std::string &text, const std::atomic<bool> *cancel,
                      const LineSink &sink);

    //! Runs `command -x DIC -m VOICE -ow wavFile [options] textFile` with no shell, standard
    //! input from /dev/null and no other descriptor of ours. While it runs, `cancel` is read
    //! every few milliseconds; once it is set the child's process group gets SIGTERM, then
    //! SIGKILL after 200 ms. The child is always reaped before this returns.
    Result Run(const std::string &textFile, const std::string &wavFile,
               const std::atomic<bool> *cancel, const LineSink &sink);

    //! Releases the synthesiser; always 0 (nothing is held between runs).
    int Clear();

    //! The argument vector of the last synthesis (empty before any), first the command.
    std::vector<std::string> LastArguments() const;

    //! The options the recorded values give: "-r" speed / 80, "-fm" pitch - 16 half tones
    //! plus the voice's shift, "-jf" intonation, "-g" 20 log10(volume / 2) dB only for a
    //! volume above 0, and "-a" only when an all-pass constant was given.
    std::vector<std::string> Options() const;

private:
    std::string m_command;
    std::string m_dictionary;
    std::string m_voiceFile;
    mutable std::mutex m_mutex; //!< guards the values and the last arguments
    double m_alpha = 0.0;
    double m_pitch = 16.0;
    int m_speed = 80;
    double m_volume = 2.0;
    double m_intonation = 1.0;
    double m_halfTone = 0.0;
    bool m_hasAllPass = false;
    double m_allPass = 0.0;
    std::vector<std::string> m_lastArguments;
};

} // namespace platform
} // namespace qorv
