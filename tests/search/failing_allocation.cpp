#include "failing_allocation.h"

#include <cstdlib>
#include <new>

// The plain forms only: the aligned ones keep the library's own, which they pair with.

void* operator new(std::size_t bytes)
{
    if (bytes >= failAllocationsFrom.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* memory = std::malloc(bytes == 0 ? 1 : bytes))
        return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t bytes)
{
    return operator new(bytes);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
