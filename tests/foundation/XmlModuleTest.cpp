// The XML module beside the engine: it loads with the first reader and not before, and a
// program without it gets readers that parse nothing and a log line naming the missing file.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ChildTest.h"
#include "TempDir.h"
#include "foundation/Log.h"
#include "foundation/XMLParser.h"
#include "platform/ProgramFolder.h"

using qorv::XMLParser;

namespace {

const char kChildVariable[] = "QORV_XML_MODULE_TEST_CHILD";
const char kDocument[] = "<a x='1'>text</a>";

bool XmlModuleIsLoaded() {
    const std::string path = qorv::platform::ProgramFolder::EngineFolder() + "/libqorvxml.so";
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

//! Runs `program` with only XmlModule.`name` as a child.
void RunChild(const std::string &program, const std::string &name) {
    qorvtest::RunChildTest(program, "XmlModule." + name, kChildVariable);
}

} // namespace

TEST(XmlModule, InAChildLoadsTheModuleWithTheFirstReader) {
    if (std::getenv(kChildVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child of TheModuleLoadsWithTheFirstReader";
    ASSERT_FALSE(XmlModuleIsLoaded());
    XMLParser reader;
    EXPECT_TRUE(XmlModuleIsLoaded());
    ASSERT_TRUE(reader.Parse(kDocument, sizeof kDocument - 1));
    ASSERT_TRUE(reader.Read());
    ASSERT_TRUE(reader.Read());
    EXPECT_TRUE(reader.IsEqualAttributeValue(L"x", L"1"));
}

TEST(XmlModule, TheModuleLoadsWithTheFirstReader) {
    RunChild(qorvtest::SelfPath(), "InAChildLoadsTheModuleWithTheFirstReader");
}

TEST(XmlModule, InAChildWithoutTheModule) {
    if (std::getenv(kChildVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child of WithoutTheModuleReadersSayWhy";
    qorvtest::TempDir logs;
    qorv::Log::SetLevel(5);
    qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
    qorv::Log::SetDir(logs.path());
    qorv::Log::Clear();
    XMLParser reader;
    EXPECT_FALSE(reader.Parse(kDocument, sizeof kDocument - 1));
    EXPECT_FALSE(reader.IsXMLFileReadable());
    // The walk of a reader with no document: one step on no node, then the end.
    EXPECT_TRUE(reader.Read());
    EXPECT_EQ(reader.GetNodeType(), XMLParser::NODE_NONE);
    EXPECT_FALSE(reader.Read());
    EXPECT_STREQ(reader.GetEncoding(), L"");
    XMLParser pluginForm(kDocument, sizeof kDocument - 1);
    EXPECT_FALSE(pluginForm.IsXMLFileReadable());
    qorv::Log::SetLevel(0);
    qorv::Log::SetDir("");

    std::ifstream in(logs.file("VynPlayer.log"));
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string expected = "XMLParser: no XML reader: cannot load " +
                                 qorv::platform::ProgramFolder::EngineFolder() + "/libqorvxml.so: ";
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // One line for the reader that logs; the plug-in form stays silent.
    EXPECT_EQ(log.find(expected), log.rfind(expected)) << log;
}

TEST(XmlModule, WithoutTheModuleReadersSayWhy) {
    qorvtest::TempDir dir;
    const std::string copy = qorvtest::CopyOfSelf(dir, "xml_module_child");
    ASSERT_FALSE(copy.empty());
    RunChild(copy, "InAChildWithoutTheModule");
}
