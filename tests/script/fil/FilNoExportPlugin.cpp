// A library that looks like a FIL plug-in but lacks fil_process: the binding must unload it.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::uint32_t fil_convert(const wchar_t *) {
    return 0;
}
