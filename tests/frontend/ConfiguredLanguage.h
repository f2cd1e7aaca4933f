#pragma once
// An engine configuration of one language for a test's length: the program's boxes and the
// log follow it.
#include <cstdio>
#include <string>

#include "ExecutionFolder.h"
#include "TempDir.h"
#include "foundation/ConfigData.h"
#include "foundation/Log.h"

namespace qorvpltest {

//! The configuration read afresh, with the log in the same folder at the warning level.
class ConfiguredLanguage {
public:
    explicit ConfiguredLanguage(const std::string &language) {
        dir_.write("VynConfig.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>"
                                    "<Item name=\"Language\" type=\"char\">" +
                                        language + "</Item></VynCoreConfig>\n");
        qorv::ConfigData::DeleteInstance();
        qorv::Log::SetDir(dir_.path().c_str());
        qorv::Log::SetLevel(3);
        qorv::Log::Clear();
    }
    ~ConfiguredLanguage() { qorv::ConfigData::DeleteInstance(); }
    ConfiguredLanguage(const ConfiguredLanguage &) = delete;
    ConfiguredLanguage &operator=(const ConfiguredLanguage &) = delete;
    std::string LogText() const {
        const std::string path = dir_.file("VynPlayer.log");
        FILE *f = std::fopen(path.c_str(), "rb");
        if (f == nullptr)
            return std::string();
        std::fclose(f);
        return qorvtest::TempDir::read(path);
    }

private:
    qorvtest::TempDir dir_;
    qorvtest::ExecutionFolder execution_{dir_.path()};
};

} // namespace qorvpltest
