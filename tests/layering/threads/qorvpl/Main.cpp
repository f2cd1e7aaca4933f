/*
 * Starts one thread on the heap and joins a temporary one.
 */
#include <thread>
void Run() {
    new std::thread([] {});
    std::thread{[] {}}.join();
}
