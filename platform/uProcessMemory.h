// How the process's allocator treats the large buffers of big messages.
#pragma once

// A LAN exchange or a back-office answer passes through several buffers of up to a few
// megabytes each. By default the allocator maps each such buffer afresh and returns the
// memory when it is freed, so every message pays for faulting its pages in again; this keeps
// buffers below a few megabytes in the heap and a little freed memory ready for the next one.
// Called once, first thing, by a program.
void KeepLargeBuffersInHeap();
