// The launcher handles no C++ exception: an allocation failure or a misused
// string ends the process either way. Defining the runtime's throw and
// terminate paths here as a plain abort keeps the exception reporting (and
// its symbol demangler, about 100 KB) out of the product.
#include <cstddef>
#include <cstdlib>

#include "platform/system.h"

namespace std {
void __throw_length_error(const char*) { abort(); }
void __throw_logic_error(const char*) { abort(); }
void __throw_out_of_range(const char*) { abort(); }
void __throw_out_of_range_fmt(const char*, ...) { abort(); }
void __throw_bad_alloc() { abort(); }
void __throw_bad_array_new_length() { abort(); }
}  // namespace std

namespace __gnu_cxx {
void __verbose_terminate_handler() { abort(); }
}  // namespace __gnu_cxx

// The allocator is the product's own, on the platform seam's allocator. The
// C++ library's operator new throws std::bad_alloc when memory runs out;
// nothing here catches it, so it ends in terminate and abort, yet the throw
// alone links the whole exception runtime (unwinder, personality routine,
// exception allocation, type information: about 40 KB, half the program).
// Ending with abort at once is the same end without them.
namespace {
void* AllocateOrEnd(std::size_t size)
{
    void* block = SysAllocate(size == 0 ? 1 : size);  // a distinct block even for no bytes
    if (block == nullptr)
        abort();
    return block;
}
}  // namespace

void* operator new(std::size_t size) { return AllocateOrEnd(size); }
void* operator new[](std::size_t size) { return AllocateOrEnd(size); }
void operator delete(void* block) noexcept { SysRelease(block); }
void operator delete[](void* block) noexcept { SysRelease(block); }
void operator delete(void* block, std::size_t) noexcept { SysRelease(block); }
void operator delete[](void* block, std::size_t) noexcept { SysRelease(block); }
