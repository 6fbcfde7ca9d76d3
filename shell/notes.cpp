// ELF notes that describe a plug-in to a host that reads the file
// without loading it. Both notes have the owner "FXPLUGIN" and a payload of
// NUL-terminated "key=value" strings:
//   type 1, version:  FileDescription, FileVersion (only where the build
//                     defines FX_NOTE_VERSION)
//   type 2, manifest: Name, Architecture, and one Needs per library
//   type 4, seal:     Seal=CRC:SIZE, the CRC-32 (8 hex digits) and size (10
//                     digits) of the whole file, written by tools/fxseal
//                     after linking; hosts check it before loading
// The build writes the payloads into the header named by FX_NOTES_HEADER.
#include <stdint.h>

#ifdef FX_NOTES_HEADER
#include FX_NOTES_HEADER
#endif

#define FX_NOTE(symbol, sect, type, payload)                                   \
    __attribute__((section(sect), used, aligned(4))) static const struct {     \
        uint32_t namesz, descsz, ntype;                                           \
        char name[12];                                                            \
        char desc[(sizeof(payload) + 3) & ~3u];                                   \
    } symbol = {9, sizeof(payload), type, "FXPLUGIN", payload}

#ifdef FX_NOTE_VERSION
FX_NOTE(fxVersionNote, ".note.fxplugin.version", 1, FX_NOTE_VERSION);
#endif
#ifdef FX_NOTE_MANIFEST
FX_NOTE(fxManifestNote, ".note.fxplugin.manifest", 2, FX_NOTE_MANIFEST);
#endif
FX_NOTE(fxSealNote, ".note.fxplugin.seal", 4, "Seal=00000000:0000000000");
