#pragma once
// Bump allocator for parsed lists and command tables: objects and texts are carved out of a few
// large chunks and all freed together when the arena goes, instead of one heap block each.
#include <cstddef>
#include <new>
#include <string>
#include <type_traits>

namespace qorv {

class ScriptArena {
public:
    //! The first chunk holds `firstChunk` bytes; each later one twice the previous, up to a cap.
    explicit ScriptArena(std::size_t firstChunk = 64 * 1024);
    ~ScriptArena();
    ScriptArena(const ScriptArena &) = delete;
    ScriptArena &operator=(const ScriptArena &) = delete;

    //! Uninitialised memory of `bytes` bytes, aligned to `alignment` (a power of two at most
    //! alignof(std::max_align_t)); valid until the arena goes.
    void *Allocate(std::size_t bytes, std::size_t alignment);

    //! A value-initialised T. Its destructor is never run, so T must not need one.
    template <class T> T *New() {
        static_assert(std::is_trivially_destructible_v<T>, "the arena never runs destructors");
        return new (Allocate(sizeof(T), alignof(T))) T();
    }

    //! A copy of `length` characters of `text` with a terminating zero; null for null.
    template <class C> C *Copy(const C *text, std::size_t length) {
        if (!text)
            return nullptr;
        C *copy = static_cast<C *>(Allocate((length + 1) * sizeof(C), alignof(C)));
        std::char_traits<C>::copy(copy, text, length);
        copy[length] = C(0);
        return copy;
    }
    template <class C> C *Copy(const C *text) {
        return text ? Copy(text, std::char_traits<C>::length(text)) : nullptr;
    }

    //! Chunks taken from the heap so far.
    std::size_t Chunks() const { return m_chunks; }
    //! Bytes handed out so far, the padding of each alignment included.
    std::size_t Used() const { return m_used; }

private:
    struct Chunk;
    void Grow(std::size_t bytes);

    Chunk *m_last = nullptr;
    char *m_next = nullptr;
    char *m_end = nullptr;
    std::size_t m_nextSize;
    std::size_t m_chunks = 0;
    std::size_t m_used = 0;
};

} // namespace qorv
