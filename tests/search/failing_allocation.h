// Allocations that fail on request, so that a test can make a worker thread run out of memory:
// this test program replaces the global operator new and delete.
#pragma once

#include <atomic>
#include <cstddef>
#include <limits>

// While below SIZE_MAX, every allocation of at least this many bytes, on any thread, throws
// std::bad_alloc.
inline std::atomic<std::size_t> failAllocationsFrom{std::numeric_limits<std::size_t>::max()};

// Sets the threshold for its lifetime.
class FailingAllocations {
public:
    explicit FailingAllocations(std::size_t bytes) { failAllocationsFrom = bytes; }
    ~FailingAllocations() { failAllocationsFrom = std::numeric_limits<std::size_t>::max(); }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};
