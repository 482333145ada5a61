#include "platform/core/LargePages.h"
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void* LargePages::Map(size_t bytes)
{
    // Mapped a page longer and cut to the alignment, so that every 2 MB of it can be one page.
    void* m = mmap(nullptr, bytes + kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    const uintptr_t begin = uintptr_t(m), at = (begin + kSize - 1) & ~uintptr_t(kSize - 1);
    if (at > begin)
        munmap(m, at - begin);
    if (const uintptr_t end = begin + bytes + kSize; end > at + bytes)
        munmap(reinterpret_cast<void*>(at + bytes), end - at - bytes);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(at), bytes, MADV_HUGEPAGE); // only a hint: without it the pages are 4 KB
#endif
    return reinterpret_cast<void*>(at);
}

void* LargePages::Grow(void* p, size_t oldBytes, size_t newBytes)
{
    void* q = mremap(p, oldBytes, newBytes, 0);
    if (q != MAP_FAILED)
        return q;
    // Moved to an aligned range, the large pages move whole.
    void* to = Map(newBytes);
    if (!to)
        return nullptr;
    q = mremap(p, oldBytes, newBytes, MREMAP_MAYMOVE | MREMAP_FIXED, to);
    if (q == MAP_FAILED) {
        munmap(to, newBytes);
        return nullptr;
    }
    return q;
}

void LargePages::Unmap(void* p, size_t bytes)
{
    munmap(p, bytes);
}

void LargePages::Prefault(void* from, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t a = (uintptr_t(from) + page - 1) & ~(page - 1);
    const uintptr_t b = (uintptr_t(from) + bytes) & ~(page - 1);
    if (b > a)
        madvise(reinterpret_cast<void*>(a), b - a, MADV_POPULATE_WRITE); // on failure the pages fault one by one
#else
    Q_UNUSED(from);
    Q_UNUSED(bytes);
#endif
}
