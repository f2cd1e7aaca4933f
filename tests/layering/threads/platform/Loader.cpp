/*
 * Starts work through std::async and through a raw pthread_create call.
 */
#include <future>
#include <pthread.h>
void Load() {
    auto later = std::async([] { return 1; });
    pthread_t thread;
    pthread_create(&thread, nullptr, nullptr, nullptr);
}
