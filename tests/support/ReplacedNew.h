#pragma once
// The global operator new and delete of a test program that replaces them (ReplacedNew.cpp):
// each allocation goes to ReplacedAllocate, which the one policy the program links defines
// (AllocationCounter.cpp counts, FailingAllocation.cpp fails on purpose). It goes
// into a test program of its own, never into a library that others link.
#include <cstddef>

namespace qorvtest {

//! Memory for one operator new or new[], to be freed by std::free; throws std::bad_alloc.
void *ReplacedAllocate(std::size_t size);
//! std::malloc, and std::bad_alloc when it has nothing.
void *MallocOrThrow(std::size_t size);

} // namespace qorvtest
