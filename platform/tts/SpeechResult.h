#pragma once
// Results of the two speech emulations' calls, as the engines expect them of the originals:
// 0 success, 1 success with less than asked, negative values failures.
namespace qorv {
namespace platform {

typedef long SpResult;
const SpResult kSpOk = 0;
const SpResult kSpFalse = 1;
const SpResult kSpFail = static_cast<SpResult>(0x80004005L);
const SpResult kSpInvalidArg = static_cast<SpResult>(0x80070057L);

} // namespace platform
} // namespace qorv
