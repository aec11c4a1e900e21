// A pool for many small records made one by one (the copies a scene node
// carries): a class-specific operator new and delete over blocks of 124
// slots that are never given back. The free list is guarded, so pager
// threads and the frame loop may allocate and release at once.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <stdexcept>

template <typename T> class CXCacheObj
{
public:
    static constexpr std::size_t kBlock = 124;

    virtual ~CXCacheObj() = default;

    static void* operator new(std::size_t size)
    {
        static_assert(sizeof(T) >= sizeof(Slot), "a pooled object holds a free-list link");
        if (size != sizeof(T))
            throw std::runtime_error("CacheObj: wrong size object in operator new");
        std::lock_guard<std::mutex> lock(mutex());
        if (!s_freeList) {
            // One block, its slots pushed in order: the last becomes the head.
            char* block = static_cast<char*>(::operator new(sizeof(T) * kBlock));
            ++s_blocks;
            for (std::size_t i = 0; i < kBlock; ++i)
                push(reinterpret_cast<T*>(block + i * sizeof(T)));
        }
        Slot* head = s_freeList;
        s_freeList = head->next;
        return head;
    }

    static void operator delete(void* p)
    {
        if (!p)
            return;
        std::lock_guard<std::mutex> lock(mutex());
        push(p);
    }

    // Blocks allocated so far (tests).
    static std::size_t blocks()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return s_blocks;
    }

private:
    struct Slot
    {
        Slot* next;
    };

    static void push(void* p)
    {
        Slot* slot = static_cast<Slot*>(p);
        slot->next = s_freeList;
        s_freeList = slot;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static inline Slot* s_freeList = nullptr;
    static inline std::size_t s_blocks = 0;
};
