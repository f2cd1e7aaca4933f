// A program that claims the single instance as the player does, for the two-process tests:
//   qorvpl_instance_probe FOLDER PATH [SECONDS]
// prints "listening" and then "received <path>" for each path handed over until SECONDS
// (default 10) pass, or prints "handed over"; exit 0. A path too long: "too long" on stderr,
// exit 1; no socket: exit 2.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/CodePage.h"
#include "qorvpl/core/SingleInstance.h"

int main(int argc, char **argv) {
    if (argc < 3)
        return 3;
    std::wstring path;
    qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kUtf8, argv[2],
                                     std::char_traits<char>::length(argv[2]), path);
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
    qorvpl::SingleInstance instance(argv[1]);
    std::string error;
    const auto received = [](const std::wstring &text) {
        std::string utf8;
        qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kUtf8, text.data(),
                                           text.size(), utf8);
        std::printf("received %s\n", utf8.c_str());
        std::fflush(stdout);
    };
    switch (instance.Claim(path, received, error)) {
    case qorvpl::SingleInstance::Role::Listening:
        std::printf("listening\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        return 0;
    case qorvpl::SingleInstance::Role::HandedOver:
        std::printf("handed over\n");
        return 0;
    case qorvpl::SingleInstance::Role::TooLong:
        std::fprintf(stderr, "too long\n");
        return 1;
    case qorvpl::SingleInstance::Role::Unavailable:
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return 2;
}
