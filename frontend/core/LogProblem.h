#pragma once
// Why the log cannot be written, as the log view's box says it: the engine gives "PATH: reason"
// with the reason in English (its own words or the system's); under the Japanese configuration
// the box gives the reason in Japanese.
#include <string>

namespace qorvpl {

//! `problem` ("PATH: reason") with its reason in Japanese when `english` is false and the
//! reason is one the engine or the system gives; else `problem` as it stands.
std::wstring LogProblemText(const std::wstring &problem, bool english);

//! The system's reason (its English text, as strerror gives it) in the configured language:
//! the Japanese words under the Japanese configuration where the table has them.
std::wstring ReasonText(const std::string &reason);

} // namespace qorvpl
