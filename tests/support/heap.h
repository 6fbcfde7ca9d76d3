// Bytes the process's allocator has handed out and not taken back, for
// tests that check a plug-in gives its blocks back. AddressSanitizer keeps
// its own heap, which mallinfo2 does not see; it reports through its own
// interface.
#ifndef FX_TESTS_SUPPORT_HEAP_H
#define FX_TESTS_SUPPORT_HEAP_H

#include <malloc.h>
#include <stddef.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's run-time function (its interface header is not always
// installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
inline size_t heapInUse() { return __sanitizer_get_current_allocated_bytes(); }
#else
inline size_t heapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
#endif

#endif
