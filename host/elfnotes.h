// Reads a plug-in's version and manifest notes straight from its file,
// without loading it.
#ifndef FX_HOST_ELFNOTES_H
#define FX_HOST_ELFNOTES_H

#include <string>
#include <vector>

struct PluginNotes {
    bool hasVersion = false;
    bool hasManifest = false;
    // "key=value" entries, in stored order.
    std::vector<std::string> version;
    std::vector<std::string> manifest;
};

// Fills notes from the ELF file at path. Returns false with a one-line
// reason when the file cannot be read or is not a 32-bit ELF object; a file
// without our notes is not an error (both flags stay false).
bool readPluginNotes(const std::string& path, PluginNotes* notes, std::string* error);

// Parses notes from an ELF image in memory; used by readPluginNotes.
bool parsePluginNotes(const unsigned char* image, size_t size, PluginNotes* notes,
                      std::string* error);

// The value of the first "key=value" entry with this key, or "".
std::string noteValue(const std::vector<std::string>& entries, const std::string& key);

#endif
