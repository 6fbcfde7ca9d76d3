// The loader on arbitrary bytes and on mutated stored images.
//
// Input: one control byte, then the image. Control bit 0 applies a patch
// table (the bss size byte, as the scaler plug-ins do), bit 1 keeps a
// pristine copy of the data, bits 2-3 make the first or second block
// request fail. Every index is bound to a stub; mapped code is never called.
//
// Checked: no access outside the input or the blocks (the blocks are heap
// memory here), every failure gives back all it took and leaves the mapping
// zeroed, a refused magic leaves the image as it was, and a success fills
// the mapping consistently and maps the same way a second time.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "shell/shell.h"
#include "tests/fuzz/fuzz_platform.h"

namespace {

int fuzzStub(void) { return 0; }

enum { kBound = 64 };
BindingEntry bindingEntries[kBound];
const BindingTable bindings = {bindingEntries, kBound};
const PatchEntry patchEntries[] = {{13, 0x80}};
const PatchTable patches = {patchEntries, 1};

void check(bool ok) {
    if (!ok) abort();
}

bool allZero(const ObjectMapping& m) {
    static const ObjectMapping zero = {};
    return memcmp(&m, &zero, sizeof m) == 0;
}

// One map attempt; returns whether it succeeded.
bool mapOnce(std::vector<uint8_t>* image, uint8_t control) {
    std::vector<uint8_t> before = *image;
    int failAt = (control >> 2) & 3;
    fuzzFailAlloc = failAt == 1 ? 0 : failAt == 2 ? 1 : -1;
    ObjectMapping m = {};
    uint8_t* bytes = image->empty() ? nullptr : image->data();
    OperatorInfoFn entry = mapObjectImage(bytes, image->size(), (control & 1) ? &patches : nullptr,
                                       &bindings, (control & 2) ? MAP_PRISTINE : 0, &m);
    fuzzFailAlloc = -1;
    if (!entry) {
        check(fuzzBlocksHeld == 0);
        check(allZero(m));
        if (image->size() < 4 || get32(image->data()) != OBJECT_MAGIC) check(*image == before);
        return false;
    }
    const uint8_t* img = image->data();
    check(fuzzBlocksHeld == 2);
    check(m.objectEntry == entry);
    check(m.textSize == get32(img + 4) && m.dataSize == get32(img + 8) &&
          m.bssSize == get32(img + 12));
    check((uint8_t*)(void*)entry >= m.textBlock && (uint8_t*)(void*)entry < m.textBlock + m.textSize);
    check(m.textBlockSize >= m.textSize);
    check(m.dataBlockSize >= 2 * (uint64_t)m.dataSize + m.bssSize);
    check(m.bssStart == (m.bssSize ? m.dataBlock + m.dataSize : nullptr));
    for (uint32_t k = 0; k < m.bssSize; ++k) check(m.bssStart[k] == 0);
    if (control & 2)
        check(memcmp(m.dataBlock, m.dataBlock + m.dataSize + m.bssSize, m.dataSize) == 0);
    releaseObject(&m);
    check(fuzzBlocksHeld == 0);
    check(allZero(m));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int i = 0; i < kBound; ++i) bindingEntries[i] = {(uint32_t)i, (void*)&fuzzStub};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (!bindingEntries[0].function) LLVMFuzzerInitialize(nullptr, nullptr);
    uint8_t control = data[0];
    // An exact-size copy: the sanitizer sees any read past the image's end.
    std::vector<uint8_t> image(data + 1, data + size);
    bool first = mapOnce(&image, control);
    // The patched image maps the same way again (patches write the same bytes).
    if (first) check(mapOnce(&image, control & 3));
    return 0;
}
