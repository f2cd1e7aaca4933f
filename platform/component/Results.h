/*
 * Defines the result codes as signed 32-bit values whose top bit marks failure, so the sign alone
 * tells success from failure.
 */
#pragma once
// Result codes of the component layer: 32-bit values, negative for failure, with the values that
// hosts and modules already expect of them.
#include <cstdint>

namespace qorv {
namespace component {

// Lets the codes be written in their usual unsigned hex form: 0x80004005 becomes -2147467259.
constexpr int32_t Code(uint32_t value) {
    return static_cast<int32_t>(value);
}

constexpr int32_t S_OK = 0;
// Not a failure: Succeeded(S_FALSE) is true, so code that must tell it from S_OK, as with a yes or
// no answer, compares the value itself.
constexpr int32_t S_FALSE = 1;
constexpr int32_t E_NOTIMPL = Code(0x80004001u);
constexpr int32_t E_NOINTERFACE = Code(0x80004002u);
constexpr int32_t E_POINTER = Code(0x80004003u);
constexpr int32_t E_FAIL = Code(0x80004005u);
constexpr int32_t E_ACCESSDENIED = Code(0x80070005u);
constexpr int32_t E_INVALIDARG = Code(0x80070057u);
constexpr int32_t CLASS_E_NOAGGREGATION = Code(0x80040110u);
constexpr int32_t CLASS_E_CLASSNOTAVAILABLE = Code(0x80040111u);
constexpr int32_t REGDB_E_CLASSNOTREG = Code(0x80040154u);
constexpr int32_t CO_E_ERRORINDLL = Code(0x800401F9u);
constexpr int32_t SELFREG_E_TYPELIB = Code(0x80040200u);
constexpr int32_t SELFREG_E_CLASS = Code(0x80040201u);
constexpr int32_t DISP_E_MEMBERNOTFOUND = Code(0x80020003u);
constexpr int32_t DISP_E_TYPEMISMATCH = Code(0x80020005u);
constexpr int32_t DISP_E_UNKNOWNNAME = Code(0x80020006u);
constexpr int32_t DISP_E_OVERFLOW = Code(0x8002000Au);
constexpr int32_t RPC_E_WRONG_THREAD = Code(0x8001010Eu);

// Zero and every positive code count as success.
constexpr bool Succeeded(int32_t result) {
    return result >= 0;
}
constexpr bool Failed(int32_t result) {
    return result < 0;
}

} // namespace component
} // namespace qorv
