// The packer on arbitrary ELF input: it refuses with a message, or it gives
// an image that the loader maps and whose entry it finds.
#define FXPACK_NO_MAIN
#include "tools/fxpack.cpp"

#include "shell/shell.h"
#include "tests/fuzz/fuzz_platform.h"

namespace {

// Every function any plug-in binds, each at its own index.
const std::vector<Binding> kTable = {
    {1, "malloc"}, {2, "free"},       {3, "calloc"},     {4, "memcpy"},     {5, "rand"},
    {6, "cos"},    {7, "sin"},        {8, "opGetField"}, {9, "opPutField"}, {10, "opFreeImage"},
};

int fuzzStub(void) { return 0; }

void check(bool ok) {
    if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> elf(data, data + size);
    std::vector<uint8_t> image;
    gInput = "input";
    try {
        image = packImage(kTable, elf);
    } catch (const PackError& e) {
        check(!e.message.empty());
        return 0;
    }
    BindingEntry entries[11];
    for (uint32_t i = 0; i < 11; ++i) entries[i] = {i, (void*)&fuzzStub};
    BindingTable bindings = {entries, 11};
    ObjectMapping m = {};
    int refused = fuzzBlocksRefused;
    OperatorInfoFn entry = mapObjectImage(image.data(), image.size(), nullptr, &bindings, 0, &m);
    // Only a block too large for this process may stop the mapping.
    check(entry != nullptr || fuzzBlocksRefused > refused);
    releaseObject(&m);
    check(fuzzBlocksHeld == 0);
    return 0;
}
