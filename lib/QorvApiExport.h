#pragma once
// qorvcoreC is built with hidden visibility; what hosts may call carries QORV_API (installed
// with QorvPlayer.h). The library's export list (lib/qorvcoreC.exports.in) narrows it further:
// of an exported class only the public members leave the library.
#define QORV_API __attribute__((visibility("default")))
// A member of an exported class that hosts never call: kept out of the exported symbols.
#define QORV_LOCAL __attribute__((visibility("hidden")))
