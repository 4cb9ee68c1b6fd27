#include "uProcessMemory.h"

#include <malloc.h>

namespace {

// Above the largest LAN message, so none of its buffers is mapped on its own.
constexpr int MAPPED_FROM_BYTES = 4 * 1024 * 1024;
// Freed memory the heap keeps before it gives any back: room for the buffers of one message.
constexpr int KEPT_FREE_BYTES = 16 * 1024 * 1024;

} // namespace

void KeepLargeBuffersInHeap()
{
    mallopt(M_MMAP_THRESHOLD, MAPPED_FROM_BYTES);
    mallopt(M_TRIM_THRESHOLD, KEPT_FREE_BYTES);
}
