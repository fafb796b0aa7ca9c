#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quillmark {

// Reserves room for n elements, without touching it. Where the system
// refuses that much address space the string just grows as it goes. A big
// buffer on Linux asks for huge pages: the first touch of fresh memory is
// then far cheaper (filling 92 MB of text took 370 ms in 4 KiB pages and
// 11-100 ms in huge pages on the project machine), and room never written
// still costs nothing.
template <typename String>
void reserveBig(String& text, std::size_t n) {
    try {
        text.reserve(n);
    } catch (const std::bad_alloc&) {
        return;
    } catch (const std::length_error&) {
        return;
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
    const std::uintptr_t end = begin + text.capacity() * sizeof(text[0]);
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = end & ~(kHuge - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // a hint only
    }
#endif
}

}  // namespace quillmark
