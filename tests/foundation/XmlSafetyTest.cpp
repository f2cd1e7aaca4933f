// What the XML reader never does: read an external entity or DTD, fetch anything from the
// network, open a URL as a file, or expand entities without bound.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <xercesc/sax/SAXParseException.hpp>

#include "TempDir.h"
#include "XmlWalkDump.h"
#include "foundation/XMLParser.h"

using qorv::XMLParser;

namespace {

const char kMarker[] = "SECRET-MARKER-4711";

std::wstring Wide(const std::string &ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

//! A TCP listener on 127.0.0.1 that counts the connections it receives (and closes them at once,
//! so a client that did connect cannot hang the test).
class Listener {
public:
    Listener() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (m_socket < 0 ||
            ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 8) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~Listener() {
        Stop();
        ::close(m_socket);
    }
    int port() const { return m_port; }
    //! Stops listening and gives every connection made so far: a connect on the loopback has
    //! been accepted by the kernel before it returns, so one still queued is counted too.
    int connections() {
        Stop();
        while (true) {
            pollfd p{m_socket, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0)
                break;
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                break;
            ++m_connections;
            ::close(client);
        }
        return m_connections;
    }

private:
    void Stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    void Serve() {
        while (!m_stop) {
            pollfd p{m_socket, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                const int client = ::accept(m_socket, nullptr, nullptr);
                if (client >= 0) {
                    ++m_connections;
                    ::close(client);
                }
            }
        }
    }

    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

bool ParseText(XMLParser &reader, const std::string &text) {
    return reader.Parse(text.data(), static_cast<unsigned int>(text.size()));
}

} // namespace

// Xerces-C 3.2.4 as Debian builds it leaks the declaration of a document's external DTD
// subset (about 120 bytes a document), whatever the parser's settings; the leak is the
// library's, so the leak checker is told about it here, narrowly.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:xercesc_3_2::XMLScanner::scanProlog\n";
}

TEST(XmlSafety, ExternalEntitiesAreRefusedUnread) {
    qorvtest::TempDir dir;
    const std::string secret = dir.write("secret.txt", kMarker);
    const std::string url = "file://" + secret;
    const struct {
        std::string document;
        const char *why;
    } refused[] = {
        // A general entity in content and a parameter entity in the internal subset.
        {"<!DOCTYPE a [<!ENTITY e SYSTEM '" + url + "'>]><a>before&e;after</a>",
         "declares the entity 'e'"},
        {"<!DOCTYPE a [\n<!ENTITY % p SYSTEM '" + url + "'> %p;]><a>x</a>",
         "<memory>:2: the document declares the parameter entity 'p'"},
        // A plain path instead of a URL.
        {"<!DOCTYPE a [<!ENTITY e SYSTEM '" + secret + "'>]><a>&e;</a>", "entity 'e'"},
    };
    for (const auto &c : refused) {
        XMLParser reader;
        EXPECT_THROW(ParseText(reader, c.document), xercesc::SAXParseException) << c.document;
        EXPECT_FALSE(reader.IsXMLFileReadable());
        EXPECT_NE(reader.Refusal().find(c.why), std::string::npos) << reader.Refusal();
        EXPECT_EQ(qorvtest::DumpWalk(reader).find(kMarker), std::string::npos);
    }
    // The document type's own external subset is read as empty.
    {
        XMLParser reader;
        ASSERT_TRUE(ParseText(reader, "<!DOCTYPE a SYSTEM '" + url + "'><a>x</a>"));
        const std::string all = qorvtest::DumpWalk(reader);
        EXPECT_EQ(all.find(kMarker), std::string::npos);
        EXPECT_NE(all.find(" 1 a\n"), std::string::npos) << all;
        EXPECT_EQ(reader.Refusal(), "");
    }
    // The same through the file form, whose line names the file.
    const std::string doc = dir.write("doc.xml", "<!DOCTYPE a [<!ENTITY e SYSTEM 'secret.txt'>]>\n"
                                                 "<a>[&e;]</a>");
    XMLParser reader;
    EXPECT_THROW(reader.Parse(Wide(doc).c_str()), xercesc::SAXParseException);
    EXPECT_EQ(reader.Refusal(), doc + ":1: the document declares the entity 'e' (our formats "
                                      "declare no entities); it is not read.");
}

TEST(XmlSafety, NetworkDtdIsNeverFetched) {
    Listener listener;
    const std::string base = "http://127.0.0.1:" + std::to_string(listener.port());
    const std::string documents[] = {
        "<?xml version='1.0'?><!DOCTYPE a SYSTEM '" + base + "/a.dtd'><a>x</a>",
        "<!DOCTYPE a PUBLIC '-//Q//X//EN' '" + base + "/b.dtd'><a/>",
        "<a xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='" + base + "/i.xml'/></a>",
        "<a xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
        "xsi:noNamespaceSchemaLocation='" +
            base + "/s.xsd'/>",
    };
    for (const std::string &document : documents) {
        XMLParser reader;
        EXPECT_TRUE(ParseText(reader, document)) << document;
        EXPECT_TRUE(reader.IsXMLFileReadable()) << document;
    }
    // An entity on the network is refused with its declaration, never fetched.
    XMLParser reader;
    EXPECT_THROW(ParseText(reader, "<!DOCTYPE a [<!ENTITY e SYSTEM '" + base +
                                       "/e.txt'>]>"
                                       "<a>&e;</a>"),
                 xercesc::SAXParseException);
    EXPECT_EQ(listener.connections(), 0);
}

TEST(XmlSafety, FileFormNeverOpensUrls) {
    Listener listener;
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/x.xml";
    XMLParser reader;
    EXPECT_THROW(reader.Parse(Wide(url).c_str()), xercesc::SAXParseException);
    EXPECT_FALSE(reader.IsXMLFileReadable());
    EXPECT_EQ(listener.connections(), 0);
}

TEST(XmlSafety, DeclaredEntitiesAreRefusedBeforeAnyExpansion) {
    // Ten levels of ten references: 10^10 expansions if nothing stopped it.
    std::string subset = "<!ENTITY l0 'lol'>";
    for (int level = 1; level <= 10; ++level) {
        std::string references;
        for (int i = 0; i < 10; ++i) {
            references += "&l" + std::to_string(level - 1) + ";";
        }
        subset += "<!ENTITY l" + std::to_string(level) + " '" + references + "'>";
    }
    const std::string inContent = "<!DOCTYPE a [" + subset + "]><a>&l10;</a>";
    const std::string inAttribute = "<!DOCTYPE a [" + subset + "]><a v='&l10;'/>";
    // Even one entity used once: none of our formats declares any.
    const std::string moderate = "<!DOCTYPE a [<!ENTITY m0 'x'>]><a>&m0;</a>";
    for (const std::string &document : {inContent, inAttribute, moderate}) {
        const auto start = std::chrono::steady_clock::now();
        XMLParser reader;
        EXPECT_THROW(ParseText(reader, document), xercesc::SAXParseException);
        EXPECT_NE(reader.Refusal().find("declares the entity 'l0'") == std::string::npos
                      ? reader.Refusal().find("entity 'm0'")
                      : 0,
                  std::string::npos)
            << reader.Refusal();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}
