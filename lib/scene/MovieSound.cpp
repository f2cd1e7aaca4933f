/*
 * Chooses what plays a movie's sound: a testing factory comes first, then the registered track
 * maker, with one mutex guarding both.
 */
#include "scene/MovieSound.h"

#include <mutex>

namespace qorv {

namespace {

std::mutex g_factoryMutex;
MovieSound::Factory g_factory;
MovieSound::TrackMaker g_trackMaker = nullptr;

} // namespace

std::unique_ptr<MovieSound> MovieSound::Make(const QorvObjectArgument &argument) {
    TrackMaker maker = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        if (g_factory) {
            return g_factory();
        }
        maker = g_trackMaker;
    }
    // The maker runs after the lock is released, unlike the factory, so it may call Make or a
    // setter itself without deadlock.
    return maker != nullptr ? maker(argument) : nullptr;
}

void MovieSound::SetTrackMaker(TrackMaker maker) {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_trackMaker = maker;
}

void MovieSound::SetFactoryForTesting(Factory factory) {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_factory = std::move(factory);
}

} // namespace qorv
