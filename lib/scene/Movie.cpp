#include "scene/Movie.h"

#include <cstdio>

namespace qorv {

namespace {

// TEMPORARY: the record's texts.
std::string Number(FLOAT32 value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string Text(const CHAR8 *text) {
    return text != nullptr ? text : "(null)";
}

std::string Flag(bool value) {
    return value ? "true" : "false";
}

} // namespace

Movie::Movie(const QorvObjectArgument &argument) : QorvObject(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_MOVIE);
}

Movie::~Movie() = default;

// TEMPORARY: the recording commands.
void Movie::Record(const std::string &command) {
    m_record.push_back(command);
}

bool Movie::Open(const CHAR8 *fileName) {
    Record("Open(" + Text(fileName) + ")");
    return false;
}

bool Movie::Play(FLOAT32 from, FLOAT32 to, FLOAT32 speed, uINT32 repeat, bool skipscript) {
    Record("Play(" + Number(from) + "," + Number(to) + "," + Number(speed) + "," +
           std::to_string(repeat) + "," + Flag(skipscript) + ")");
    return false;
}

bool Movie::PlayFile(const CHAR8 *fileName, FLOAT32 from, FLOAT32 to, FLOAT32 speed,
                     uINT32 repeat, bool skipscript) {
    Record("PlayFile(" + Text(fileName) + "," + Number(from) + "," + Number(to) + "," +
           Number(speed) + "," + std::to_string(repeat) + "," + Flag(skipscript) + ")");
    return false;
}

bool Movie::Stop() {
    Record("Stop()");
    return false;
}

bool Movie::Pause() {
    Record("Pause()");
    return false;
}

bool Movie::Resume() {
    Record("Resume()");
    return false;
}

bool Movie::Goto(FLOAT32 time) {
    Record("Goto(" + Number(time) + ")");
    return false;
}

void Movie::SetPlayAsync(bool waitSetting, FLOAT32 time) {
    m_playAsync = waitSetting;
    Record("SetPlayAsync(" + Flag(waitSetting) + "," + Number(time) + ")");
}

void Movie::SetPlayFileAsync(bool waitSetting, FLOAT32 time) {
    m_playFileAsync = waitSetting;
    Record("SetPlayFileAsync(" + Flag(waitSetting) + "," + Number(time) + ")");
}

} // namespace qorv
