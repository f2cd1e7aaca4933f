#pragma once
// qorvcoreC is built with hidden visibility; what hosts may call carries QORV_API.
#define QORV_API __attribute__((visibility("default")))
