/*
 * Provides memory by size: from huge_page bytes up, a block is its own anonymous mapping, aligned
 * and advised for huge pages; smaller ones come from the heap. No record is kept of which way was
 * taken, so a release must be given the size that was requested.
 */
#include "huge_pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace huge_pages {

namespace {

// For example, 65 bytes in units of 64 give (65 + 63) / 64 * 64 = 128; an exact multiple stays as
// it is.
std::uint64_t round_up(std::uint64_t bytes, std::uint64_t unit) { return (bytes + unit - 1) / unit * unit; }

// A mapping of the rounded size at a 2 MB boundary: map 2 MB more and give
// back what lies before the boundary and after the end.
void* map_aligned(std::uint64_t size) {
    if (size > (std::uint64_t{1} << 62)) return nullptr;  // size + huge_page below must not wrap
    const std::uint64_t mapped = size + huge_page;
    void* at = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(at);
    const auto aligned = round_up(start, huge_page);
    if (aligned > start) munmap(at, aligned - start);
    // If the mapping starts 0.5 MB past a boundary, 1.5 MB goes in front and 0.5 MB here; if it
    // starts on one, the whole extra 2 MB is tail.
    const std::uint64_t tail = start + mapped - (aligned + size);
    if (tail) munmap(reinterpret_cast<void*>(aligned + size), tail);
    auto* block = reinterpret_cast<void*>(aligned);
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

}  // namespace

void* block_new(std::uint64_t bytes) {
    if (bytes >= huge_page) return map_aligned(round_up(bytes, huge_page));
    void* block = std::aligned_alloc(line, round_up(bytes, line));
    // Fresh anonymous mappings read as zero, but aligned_alloc does not clear its memory.
    if (block) std::memset(block, 0, bytes);
    return block;
}

void block_free(void* block, std::uint64_t bytes) {
    if (!block) return;
    if (bytes >= huge_page) {
        munmap(block, round_up(bytes, huge_page));
    } else {
        std::free(block);
    }
}

void* block_new_or_handler(std::uint64_t bytes) {
    // As in operator new, the handler may free memory for another try, throw, or not return.
    for (;;) {
        if (void* block = block_new(bytes)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* allocate(std::size_t bytes) { return bytes >= huge_page ? block_new_or_handler(bytes) : ::operator new(bytes); }

void deallocate(void* block, std::size_t bytes) {
    if (bytes >= huge_page) {
        block_free(block, bytes);
    } else {
        ::operator delete(block, bytes);
    }
}

void advise(void* block, std::uint64_t bytes) {
    // Rounds inwards, so that only huge pages lying wholly inside the block are advised; a block
    // containing none is left alone.
    const auto start = round_up(reinterpret_cast<std::uintptr_t>(block), huge_page);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) / huge_page * huge_page;
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

long anon_huge_pages_kib() {
    std::FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
    if (!f) return -1;
    char text[256];
    // Stays -1 when no line matches, the same result as for a file that cannot be opened.
    long kib = -1;
    while (kib < 0 && std::fgets(text, sizeof text, f)) {
        if (std::sscanf(text, "AnonHugePages: %ld kB", &kib) != 1) kib = -1;
    }
    std::fclose(f);
    return kib;
}

}  // namespace huge_pages
