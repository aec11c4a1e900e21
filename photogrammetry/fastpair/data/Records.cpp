#include "fastpair/Records.h"

#include <algorithm>
#include <new>

CFreeListBase* CFreeListBase::freelist = nullptr;

namespace {

// What a block on the free list holds in place of the object it served.
struct FreeBlock
{
    FreeBlock* next;
    size_t size;
};

} // namespace

void* CFreeListBase::operator new(size_t size)
{
    // Last in, first out: the most recent block large enough serves.
    FreeBlock** link = reinterpret_cast<FreeBlock**>(&freelist);
    for (FreeBlock* b = *link; b; link = &b->next, b = *link) {
        if (b->size >= size) {
            *link = b->next;
            return b;
        }
    }
    return ::operator new(std::max(size, sizeof(FreeBlock)));
}

void CFreeListBase::operator delete(void* block, size_t size)
{
    if (!block)
        return;
    FreeBlock* b = static_cast<FreeBlock*>(block);
    b->size = size;
    b->next = reinterpret_cast<FreeBlock*>(freelist);
    freelist = reinterpret_cast<CFreeListBase*>(b);
}

