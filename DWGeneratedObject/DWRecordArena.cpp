#include "DWGeneratedObject/DWRecordArena.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// Most blocks have one size, so that the blocks of a reply that has gone serve the next one as
// they are. A small reply gets one block of its own size instead.
constexpr size_t kBlockBytes = size_t(1) << 20;
constexpr size_t kSmallestBlock = 1024;

// Blocks kept for the next read once their arena has gone: fresh memory from the system costs a
// page fault per page touched and the records of a large reply touch every page of theirs, while
// a block kept is ready at once. Beyond this many, blocks go back to the system.
constexpr size_t kKeptBlocks = 32;

class KeptBlocks
{
public:
    void* take()
    {
        const std::lock_guard lock(m_lock);
        return m_count > 0 ? m_blocks[--m_count] : nullptr;
    }
    bool keep(void* block)
    {
        const std::lock_guard lock(m_lock);
        if (m_count == m_blocks.size())
            return false;
        m_blocks[m_count++] = block;
        return true;
    }

private:
    std::mutex m_lock;
    std::array<void*, kKeptBlocks> m_blocks{};
    size_t m_count = 0;
};

KeptBlocks& keptBlocks()
{
    static KeptBlocks blocks;
    return blocks;
}

void* newBlock(size_t size)
{
    if (size == kBlockBytes) {
        if (void* kept = keptBlocks().take())
            return kept;
    }
    void* block = std::malloc(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void freeBlock(void* block, size_t size)
{
    if (size != kBlockBytes || !keptBlocks().keep(block))
        std::free(block);
}

} // namespace

DWRecordArena::DWRecordArena(Block* first, char* pos, char* end) : m_pos(pos), m_end(end), m_blocks(first) {}

DWRecordArena* DWRecordArena::create(size_t expectedBytes)
{
    // The arena itself lies at the start of its first block.
    constexpr size_t kHeader =
        (sizeof(Block) + sizeof(DWRecordArena) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    const size_t wanted = kHeader + std::max(expectedBytes, kSmallestBlock);
    const size_t size = wanted < kBlockBytes / 2 ? wanted : kBlockBytes;
    auto* block = static_cast<Block*>(newBlock(size));
    block->next = nullptr;
    block->size = size;
    char* const start = reinterpret_cast<char*>(block);
    return new (start + sizeof(Block)) DWRecordArena(block, start + kHeader, start + size);
}

void* DWRecordArena::allocateInNewBlock(size_t size, size_t alignment)
{
    const size_t needed = sizeof(Block) + alignment + size;
    const size_t blockSize = std::max(needed, kBlockBytes);
    auto* block = static_cast<Block*>(newBlock(blockSize));
    block->next = m_blocks;
    block->size = blockSize;
    m_blocks = block;
    m_pos = reinterpret_cast<char*>(block) + sizeof(Block);
    m_end = reinterpret_cast<char*>(block) + blockSize;
    return allocate(size, alignment);
}

void DWRecordArena::finish() noexcept
{
    const int64_t made = m_made;
    if (m_live.fetch_add(made, std::memory_order_acq_rel) + made == 0)
        destroy();
}

void DWRecordArena::destroy() noexcept
{
    Block* block = m_blocks;
    this->~DWRecordArena();
    while (block) {
        Block* const next = block->next;
        freeBlock(block, block->size);
        block = next;
    }
}
