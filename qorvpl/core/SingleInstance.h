#pragma once
// SingleInstance: one player program per user that was started with a script. The first such
// instance listens on a Unix-domain socket; a later start with a script hands its path or URL
// over and ends. The socket is $XDG_RUNTIME_DIR/vynplayer.sock when that folder is the user's own
// with no access for others (as the XDG rules want it) on a way no other user can change, else
// /tmp/vynplayer-<uid>/vynplayer.sock (a folder of mode 0700 owned by the user); the probe and
// the bind run under a lock on the sibling file "vynplayer.lock", so that two starts at once
// cannot both bind, and a socket left by an instance that died is removed under that lock.
//
// The message is a 4-byte little-endian length and the UTF-8 text of fewer than 2000
// characters. The listener takes only connections of the same user (SO_PEERCRED), reads each
// with a timeout on a thread of its own and hands the text to a callback.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <sys/types.h>

namespace qorvpl {

class SingleInstance {
public:
    //! The longest path or URL handed over, in characters, plus one.
    static constexpr std::size_t kPathLimit = 2000;

    //! `folder`: where the socket and the lock live; empty: the default folder.
    explicit SingleInstance(const std::string &folder = std::string());
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    enum class Role {
        Listening,  //!< this instance listens now: it runs its own window
        HandedOver, //!< another instance has the path: this one ends
        TooLong,    //!< the path has kPathLimit characters or more: nothing was sent
        Unavailable //!< no socket could be used: this instance runs on its own
    };

    //! Probes for a listening instance and hands `path` to it, or, when none listens, becomes
    //! the listener; `onPath` is then called on the listener's thread with every path handed
    //! over later. `error` tells why for Unavailable.
    Role Claim(const std::wstring &path, std::function<void(const std::wstring &)> onPath,
               std::string &error);

    //! The default folder of the socket; empty (with `error`) when the private folder under
    //! /tmp cannot be made or is not the user's own with mode 0700. `note` says why
    //! XDG_RUNTIME_DIR was not used, when it was set and not used.
    static std::string DefaultFolder(std::string &error, std::string &note);
    //! Why the last Claim did not use XDG_RUNTIME_DIR (empty when it did or it is not set).
    const std::string &Note() const { return m_note; }
    //! Whether a peer of user `peer` may hand over to a listener of user `self`.
    static bool PeerAllowed(uid_t peer, uid_t self) { return peer == self; }

private:
    //! Sends `path` over the connection to a listener found at the socket, when it runs as this
    //! user: HandedOver, TooLong, or Unavailable with the reason in `error`.
    Role HandOver(int connection, const std::wstring &path, std::string &error) const;
    void Listen();
    void Receive(int connection);

    std::string m_folder;
    std::string m_note;
    std::string m_socketPath;
    int m_listener = -1;
    int m_wake[2] = {-1, -1}; // ends the listening thread
    std::thread m_thread;
    std::function<void(const std::wstring &)> m_onPath;
};

} // namespace qorvpl
