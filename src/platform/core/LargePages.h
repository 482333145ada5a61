#pragma once
// Fresh memory in large amounts, taken in as few faults as the system allows.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Memory for large arrays (a table read, an imported file's cells), in 2 MB pages where the
// system grants them: each 4 KB page of fresh memory is a fault of its own on first touch, and
// for tens of megabytes the faults cost more than the reading; a 2 MB page is one fault.
namespace LargePages {
constexpr size_t kSize = size_t(1) << 21;
inline size_t Round(size_t bytes) { return (bytes + kSize - 1) & ~(kSize - 1); }
// bytes (a multiple of kSize) aligned to kSize; nullptr when it cannot be mapped.
void* Map(size_t bytes);
// A mapping of Map's grown to newBytes (a multiple of kSize): its pages move, its bytes are not
// copied. nullptr, p untouched, when it cannot.
void* Grow(void* p, size_t oldBytes, size_t newBytes);
void Unmap(void* p, size_t bytes);
// Maps the pages of a range about to be written in one call rather than a fault a page:
// reading a large table touches tens of megabytes of fresh memory. Only a hint.
void Prefault(void* from, size_t bytes);
constexpr size_t kPrefaultBytes = size_t(1) << 20;
// Arrays past this take large pages: a small one keeps its few 4 KB pages.
constexpr size_t kLargeBytes = size_t(1) << 20;
}

// Growable array of trivially copyable items in one block: realloc'ed while small, in large
// pages once past kLargeBytes. Growing a large one moves no bytes (the pages are remapped)
// and never holds two copies at once.
template <typename T>
class PodArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodArray() = default;
    PodArray(PodArray&& o) noexcept { swap(o); }
    PodArray& operator=(PodArray&& o) noexcept { PodArray t(std::move(o)); swap(t); return *this; }
    ~PodArray();
    void swap(PodArray& o) noexcept;
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T* grow(size_t n); // appends n uninitialised items, returns the first
    // Room for n items before the first grow: a large array then takes large pages from its
    // first item on instead of its first megabyte in small ones. Does nothing once grown.
    void reserve(size_t n);
    T* data() { return m_data; }
    void shrink(size_t n) { m_size -= n; }
    void erase(size_t at, size_t n);

private:
    T* m_data = nullptr;
    size_t m_size = 0;
    size_t m_cap = 0;
    size_t m_ready = 0; // items whose pages are already mapped
    bool m_mapped = false; // m_data is LargePages' (m_cap items exactly)
};

template <typename T>
PodArray<T>::~PodArray()
{
    if (m_mapped)
        LargePages::Unmap(m_data, m_cap * sizeof(T));
    else
        std::free(m_data);
}

template <typename T>
void PodArray<T>::swap(PodArray& o) noexcept
{
    std::swap(m_data, o.m_data);
    std::swap(m_size, o.m_size);
    std::swap(m_cap, o.m_cap);
    std::swap(m_ready, o.m_ready);
    std::swap(m_mapped, o.m_mapped);
}

template <typename T>
T* PodArray<T>::grow(size_t n)
{
    static_assert(LargePages::kSize % sizeof(T) == 0);
    if (m_size + n > m_cap) {
        size_t cap = std::max({m_size + n, m_cap + m_cap / 2, size_t(1024)});
        T* p = nullptr;
        if (cap * sizeof(T) >= LargePages::kLargeBytes) {
            const size_t bytes = LargePages::Round(cap * sizeof(T));
            if (m_mapped) {
                p = static_cast<T*>(LargePages::Grow(m_data, m_cap * sizeof(T), bytes));
            } else if ((p = static_cast<T*>(LargePages::Map(bytes)))) {
                if (m_size)
                    std::memcpy(static_cast<void*>(p), m_data, m_size * sizeof(T));
                std::free(m_data);
                m_mapped = true;
            }
            if (p)
                cap = bytes / sizeof(T);
        }
        if (!p && !m_mapped)
            p = static_cast<T*>(std::realloc(static_cast<void*>(m_data), cap * sizeof(T)));
        if (!p)
            throw std::bad_alloc();
        if (p != m_data)
            m_ready = std::min(m_ready, m_size);
        m_data = p;
        m_cap = cap;
    }
    T* at = m_data + m_size;
    m_size += n;
    if (m_size > m_ready) {
        const size_t ready = std::min(m_cap, std::max(m_size, m_ready + LargePages::kPrefaultBytes / sizeof(T)));
        LargePages::Prefault(m_data + m_ready, (ready - m_ready) * sizeof(T));
        m_ready = ready;
    }
    return at;
}

template <typename T>
void PodArray<T>::reserve(size_t n)
{
    if (m_data || n * sizeof(T) < LargePages::kLargeBytes)
        return;
    const size_t bytes = LargePages::Round(n * sizeof(T));
    if (void* p = LargePages::Map(bytes)) {
        m_data = static_cast<T*>(p);
        m_cap = bytes / sizeof(T);
        m_mapped = true;
    }
}

template <typename T>
void PodArray<T>::erase(size_t at, size_t n)
{
    std::memmove(static_cast<void*>(m_data + at), m_data + at + n, (m_size - at - n) * sizeof(T));
    m_size -= n;
}
