/*
 * Hands a running thread to the caller, who must join it.
 */
#include <thread>
std::thread Started() {
    return std::thread([] {});
}
