#pragma once
// A private run of tests/tools/http_server.py on 127.0.0.1 with a port of its own, started by
// the test and stopped when the object goes (the server also exits by itself after its
// lifetime). The constructor sets NO_PROXY so that no proxy of the environment sees loopback.
#include <string>
#include <vector>
#include <sys/types.h>

#include "TempDir.h"

namespace qorvtest {

class HttpTestServer {
public:
    struct Options {
        std::string root; //!< folder served under /files/; empty: none
        std::string cert; //!< with key: serve HTTPS with this certificate
        std::string key;
        bool ftp = false;      //!< speak FTP (files of root at the top) instead of HTTP
        double lifetime = 120; //!< seconds before the server exits by itself
    };

    //! Options of a server that serves `root` under /files/.
    static Options Serving(const std::string &root) {
        Options options;
        options.root = root;
        return options;
    }

    HttpTestServer() : HttpTestServer(Options()) {}
    //! Starts the server and waits until it listens; throws when it does not come up.
    explicit HttpTestServer(const Options &options);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    int port() const { return m_port; }
    //! "http://127.0.0.1:PORT/" + path (https with a certificate, ftp for FTP).
    std::string url(const std::string &path) const;
    //! Connections the server has accepted so far, one request each (HTTP/1.0; for FTP a
    //! session). Over HTTP and FTP, every connection a client made before the call is in the
    //! count: a barrier connection goes after them, and the count is read once the server has
    //! accepted it. Over HTTPS the count as it stands (a barrier there fails its handshake).
    int requests() const;

    //! One request as the server logged it.
    struct Request {
        std::string method;
        std::string path; //!< with the query
        std::string body;
    };
    //! Every request so far, in order.
    std::vector<Request> requestLog() const;

private:
    TempDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_scheme;
    mutable int m_barriers = 0; //!< barrier connections made so far
};

//! A loopback port on which nothing listens (bound, then released).
int UnusedPort();

//! Writes a self-signed certificate for 127.0.0.1 and its key (PEM) with openssl; throws when
//! openssl fails.
void MakeSelfSignedCertificate(const std::string &cert, const std::string &key);

} // namespace qorvtest
