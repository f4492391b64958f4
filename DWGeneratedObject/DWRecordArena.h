#pragma once
// The memory that the records of one reply are read into. The XML reader makes every record, and
// every array of a repeated element, with std::allocate_shared and a DWRecordAllocator over the
// arena of its read: they are carved one after the other out of a few large blocks instead of
// being allocated one by one, and freeing one of them costs a count. The blocks go all at once
// when the last thing made in them has gone.
//
// The records stay ordinary std::shared_ptr: each one's control block holds the arena, so the
// records outlive the read, may be kept alone, handed to another thread and released there.
// The price is memory, in two ways:
// - while any record or array made in the arena lives, the whole arena stays, so a caller that
//   keeps one item of a large reply keeps the record memory of the whole reply (somewhat more
//   than the reply's own size) until it lets that item go;
// - blocks of a large reply are not given back to the system when their arena goes but kept,
//   up to 32 MiB in all, for the next read: memory fresh from the system costs a page fault for
//   every page that the records touch, which is a good part of reading a large reply.
// A small reply takes one block of its own size, which goes back to the system with it. Texts,
// dates and the item lists of arrays are allocated on their own, as before, and go with their
// records.
//
// An arena is filled on one thread only, its reader's; release() may come from any thread.
//
//     DWRecordArena* arena = DWRecordArena::create(expectedBytes);
//     auto item = std::allocate_shared<EBayItemType>(DWRecordAllocator<EBayItemType>(arena));
//     ...                                  // more records of the same reply
//     arena->finish();                     // the records alone hold the arena from here on

#include <atomic>
#include <cstddef>
#include <cstdint>

class DWRecordArena
{
public:
    // A new arena for about expectedBytes of objects; the caller holds it until finish().
    static DWRecordArena* create(size_t expectedBytes);
    DWRecordArena(const DWRecordArena&) = delete;
    DWRecordArena& operator=(const DWRecordArena&) = delete;

    // Room for one object, which holds the arena until it is released. Only on the thread that
    // fills the arena and only before finish(); fails (std::bad_alloc) as operator new does.
    void* allocate(size_t size, size_t alignment)
    {
        const uintptr_t start = (reinterpret_cast<uintptr_t>(m_pos) + (alignment - 1)) & ~uintptr_t(alignment - 1);
        if (start <= reinterpret_cast<uintptr_t>(m_end) && size <= reinterpret_cast<uintptr_t>(m_end) - start) {
            m_pos = reinterpret_cast<char*>(start + size);
            ++m_made;
            return reinterpret_cast<void*>(start);
        }
        return allocateInNewBlock(size, alignment);
    }

    // One object made here is gone. The last one, once the filler has let go, frees the arena.
    // Any thread.
    void release() noexcept
    {
        if (m_live.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy();
    }

    // The filler lets go: from now on the objects made here hold the arena, which is freed at once
    // when none is left.
    void finish() noexcept;

private:
    struct Block
    {
        Block* next;
        size_t size;
    };

    DWRecordArena(Block* first, char* pos, char* end);
    ~DWRecordArena() = default;
    void* allocateInNewBlock(size_t size, size_t alignment);
    void destroy() noexcept;

    char* m_pos;
    char* m_end;
    Block* m_blocks;
    // Objects made, counted without atomics while the arena is filled; finish() adds them to the
    // live count, which releases have been taking from (it stays at or below zero until then).
    int64_t m_made = 0;
    std::atomic<int64_t> m_live{0};
};

// A standard allocator over a DWRecordArena, for std::allocate_shared: the copy in each control
// block keeps the arena's address, and freeing the block releases the object's hold on the arena.
template<class T>
class DWRecordAllocator
{
public:
    using value_type = T;

    explicit DWRecordAllocator(DWRecordArena* arena) noexcept : m_arena(arena) {}
    template<class U>
    DWRecordAllocator(const DWRecordAllocator<U>& other) noexcept : m_arena(other.arena())
    {}

    T* allocate(size_t count) { return static_cast<T*>(m_arena->allocate(count * sizeof(T), alignof(T))); }
    void deallocate(T*, size_t) noexcept { m_arena->release(); }

    DWRecordArena* arena() const noexcept { return m_arena; }
    template<class U>
    bool operator==(const DWRecordAllocator<U>& other) const noexcept
    {
        return m_arena == other.arena();
    }

private:
    DWRecordArena* m_arena;
};
