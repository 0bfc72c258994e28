// Large blocks in 2 MB pages: what a random access pattern over more memory
// than the TLB maps needs.  With 4 KB pages nearly every random read of a
// large table also misses the TLB and walks the page tables (a further
// dependent read or two); a 2 MB page covers 512 times as much.
//
// A block of at least huge_page bytes is its own anonymous mapping, its start
// aligned to 2 MB, given MADV_HUGEPAGE (the kernel's transparent huge pages
// in their "madvise" mode grant 2 MB pages only so asked).  It is mapped
// lazily and zero-filled: a page takes memory when first written.  A smaller
// block could not fill one such page and comes from the C heap, zero-filled
// too, aligned to a cache line either way.  The kernel may refuse the pages
// (another mode, fragmented memory): the block is then in 4 KB pages, and
// anon_huge_pages_kib tells which happened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace huge_pages {

inline constexpr std::uint64_t huge_page = std::uint64_t{2} << 20;
inline constexpr std::uint64_t line = 64;

// bytes (> 0) of zero-filled memory aligned to a cache line, as above; null
// when it cannot be had.  Released with block_free and the same bytes.
void* block_new(std::uint64_t bytes);
void block_free(void* block, std::uint64_t bytes);  // accepts null

// block_new that fails as operator new does: the new-handler, where one is
// set, runs until the block is had, else std::bad_alloc is thrown.
void* block_new_or_handler(std::uint64_t bytes);

// Asks for 2 MB pages over the whole 2 MB pages of a block allocated
// elsewhere (an array's cells); a hint only, before the block is written.
void advise(void* block, std::uint64_t bytes);

// The process's memory in transparent huge pages now (AnonHugePages of
// /proc/self/smaps_rollup), in KiB; -1 where the kernel does not say.
long anon_huge_pages_kib();

// What a container allocates through the allocator below: blocks from
// huge_page bytes on by block_new_or_handler, smaller ones by operator new.
// Out of line, so that a container's code calls one function where it
// called operator new.
void* allocate(std::size_t bytes);
void deallocate(void* block, std::size_t bytes);

// An allocator for standard and Abseil containers: their large blocks in
// huge pages, the small ones from the heap as std::allocator has them.
template <class T>
struct allocator {
    using value_type = T;
    allocator() = default;
    template <class U>
    allocator(const allocator<U>&) {}

    T* allocate(std::size_t n) { return static_cast<T*>(huge_pages::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { huge_pages::deallocate(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const allocator<U>&) const {
        return true;
    }
};

}  // namespace huge_pages
