#pragma once
// Fixed identifiers of the test control module, shared by the module and its tests.
#include "platform/component/Guid.h"

namespace vyntest {

using qorv::component::MakeGuid;

constexpr qorv::component::Guid kTypeLibId =
    MakeGuid(0x8F9A3601, 0x0457, 0x4F0C, 0xB2, 0x93, 0x72, 0xB5, 0x84, 0x10, 0x32, 0x84);
//! Answers 3 (safe for untrusted callers and data).
constexpr qorv::component::Guid kSafeControlId =
    MakeGuid(0xCD8DDBF1, 0xC6CE, 0x4D78, 0x86, 0x05, 0xB5, 0xA0, 0x81, 0xFC, 0x1F, 0x05);
//! Answers 0.
constexpr qorv::component::Guid kUnsafeControlId =
    MakeGuid(0x9DE9BC6E, 0x8000, 0x4860, 0xB6, 0x61, 0x08, 0xD6, 0xA3, 0x29, 0x60, 0xA0);
constexpr qorv::component::Guid kPageId =
    MakeGuid(0xCCAAC206, 0x45AD, 0x4497, 0x8F, 0xA8, 0xDE, 0xA6, 0xC7, 0x4F, 0xA9, 0x60);
constexpr qorv::component::Guid kDispatchId =
    MakeGuid(0x977B985F, 0x1D26, 0x48C8, 0x8B, 0x19, 0x17, 0x2C, 0x1B, 0x89, 0x6F, 0x69);

constexpr const wchar_t *kSafeProgId = L"VynTest.SafeControl.1";
constexpr const wchar_t *kUnsafeProgId = L"VynTest.UnsafeControl.1";
//! Carried by the page's factory, never registered.
constexpr const wchar_t *kPageProgId = L"VynTest.Page.1";
constexpr uint32_t kMiscStatus = 0x20191;
constexpr uint32_t kDefaultColor = 0x808080;

} // namespace vyntest
