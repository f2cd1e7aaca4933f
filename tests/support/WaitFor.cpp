/*
 * Records an expired wait as a non-fatal GoogleTest failure.
 */
#include "WaitFor.h"

#include <gtest/gtest.h>

namespace qorvtest {

void GaveUp(const char *what, double seconds) {
    ADD_FAILURE() << "gave up after " << seconds << " s waiting for " << what;
}

} // namespace qorvtest
