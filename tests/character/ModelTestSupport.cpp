/*
 * Gives the model tests an Irrlicht device that draws nothing, a log folder of their own, box
 * geometry as text and a model's dump as comparable lines. ModelLog works on the static qorv::Log,
 * so its settings reach beyond the object; the destructor sets the level to 0 and the directory to
 * empty rather than to the earlier values. DumpLines filters what Dump returns, and Dump cuts the
 * first line off what DumpModel writes.
 */
#include "ModelTestSupport.h"

#include <fstream>
#include <sstream>

#include "foundation/Log.h"
#include "qorv_modeldump_format.h"

namespace qorvtest {

NullDevice::NullDevice() {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    device_ = irr::createDeviceEx(parameters);
}

NullDevice::~NullDevice() {
    if (device_)
        device_->drop();
}

std::unique_ptr<qorv::Model> NullDevice::NewModel() const {
    qorv::QorvObjectArgument argument;
    argument.device = device_;
    return std::unique_ptr<qorv::Model>(new qorv::Model(argument));
}

ModelLog::ModelLog() {
    qorv::Log::SetLevel(5);
    qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
    qorv::Log::SetDir(dir_.path());
    qorv::Log::Clear();
}

ModelLog::~ModelLog() {
    qorv::Log::SetLevel(0);
    qorv::Log::SetDir("");
}

std::vector<std::string> ModelLog::Messages() const {
    std::vector<std::string> messages;
    std::ifstream in(dir_.file("VynPlayer.log"));
    std::string line;
    while (std::getline(in, line)) {
        // "[date time] [LEVEL] [pid] [tid] message": the message follows the fourth "] ".
        std::size_t at = 0;
        // "[d t] [INFO] [12] [34] loaded" gives "loaded". The search stops after four hits, so a
        // "] " inside the message stays; a line with fewer than four is kept whole.
        for (int i = 0; i < 4 && at != std::string::npos; ++i) {
            at = line.find("] ", at);
            if (at != std::string::npos)
                at += 2;
        }
        messages.push_back(at == std::string::npos ? line : line.substr(at));
    }
    return messages;
}

void ModelLog::Clear() {
    qorv::Log::Clear();
}

std::string BoxObj(float x0, float y0, float z0, float x1, float y1, float z1) {
    std::ostringstream out;
    // Corners 1 to 4 lie at z0 and 5 to 8 at z1; corner 7 is (x1, y1, z1). Face indices count from
    // 1.
    out << "v " << x0 << " " << y0 << " " << z0 << "\nv " << x1 << " " << y0 << " " << z0 << "\nv "
        << x1 << " " << y1 << " " << z0 << "\nv " << x0 << " " << y1 << " " << z0 << "\nv " << x0
        << " " << y0 << " " << z1 << "\nv " << x1 << " " << y0 << " " << z1 << "\nv " << x1 << " "
        << y1 << " " << z1 << "\nv " << x0 << " " << y1 << " " << z1
        << "\nf 1 2 3 4\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
    return out.str();
}

std::string Dump(qorv::Model &model, int result) {
    std::ostringstream out;
    DumpModel(model, result, out);
    const std::string text = out.str();
    // Without a newline, npos + 1 wraps to 0 and the whole text is returned.
    return text.substr(text.find('\n') + 1);
}

std::vector<std::string> DumpLines(qorv::Model &model, int result, const std::string &prefix) {
    std::istringstream in(Dump(model, result));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    }
    return lines;
}

} // namespace qorvtest
