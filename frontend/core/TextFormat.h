#pragma once
// The one way the player program puts arguments into a shown text. Formats come from menu.ini,
// which users edit, so they are never handed to a printf-family function: only "%s" takes an
// argument.
#include <cstddef>
#include <initializer_list>
#include <string>

namespace qorvpl {

//! Longest text of a message box (its buffer holds 2048 characters with the end).
constexpr std::size_t kBoxTextMax = 2047;
//! Longest text of the message table and of a search message (1024 with the end).
constexpr std::size_t kShortTextMax = 1023;
//! No cap.
constexpr std::size_t kNoTextMax = static_cast<std::size_t>(-1);

//! `format` with every "%s" replaced by the next argument (a missing one gives an empty text)
//! and every "%%" by "%"; any other "%" sequence stays as it is. The result is cut to
//! `maxLength` characters.
std::wstring FormatText(const std::wstring &format, std::initializer_list<std::wstring> args,
                        std::size_t maxLength = kNoTextMax);

} // namespace qorvpl
