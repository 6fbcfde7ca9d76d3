// Reads a plug-in's version and manifest notes straight from its file,
// without loading it.
#ifndef FX_HOST_KIT_ELFNOTES_H
#define FX_HOST_KIT_ELFNOTES_H

#include <string>
#include <vector>

struct PluginNotes {
    bool hasVersion = false;
    bool hasManifest = false;
    bool hasImage = false;
    // "key=value" entries, in stored order.
    std::vector<std::string> version;
    std::vector<std::string> manifest;
    std::vector<std::string> image;  // Size and CRC32 of the embedded operator
};

// The whole file at path, read in large blocks. False with errno set when it
// cannot be opened or read.
bool readFileBytes(const std::string& path, std::vector<unsigned char>* out);

// Fills notes from the ELF file at path. Returns false with a one-line
// reason when the file cannot be read or is not a 32-bit ELF object; a file
// without our notes is not an error (both flags stay false).
bool readPluginNotes(const std::string& path, PluginNotes* notes, std::string* error);

// Parses notes from an ELF image in memory; used by readPluginNotes.
bool parsePluginNotes(const unsigned char* image, size_t size, PluginNotes* notes,
                      std::string* error);

// For a 32-bit ELF image: true when the program headers and the file part
// of every segment lie inside the image, otherwise false with a one-line
// reason. The system's loader maps segments without looking at the file's
// size, so a truncated file would fault on first touch instead of failing
// to load. Anything else (not ELF, 64-bit) passes: the loader refuses it
// with its own message.
bool checkElfLayout(const unsigned char* image, size_t size, std::string* error);

// Checks the embedded operator of a plug-in against the size and CRC-32
// its packer recorded in the image note. 1: intact; 0: no record (not one of
// our plug-ins, or an older one); -1: damaged, with the reason.
int checkEmbeddedOperator(const unsigned char* image, size_t size, std::string* error);

// Checks the whole file against the seal tools/fxseal wrote into its seal
// note: the CRC-32 of every byte (with the seal's value as it was before
// sealing) and the size. 1: intact; 0: no seal and nothing of ours (not
// one of our plug-ins); -1: damaged, with the reason (also a file with
// our notes whose seal cannot be found).
int checkFileSeal(const unsigned char* image, size_t size, std::string* error);

// The value of the first "key=value" entry with this key, or "".
std::string noteValue(const std::vector<std::string>& entries, const std::string& key);

#endif
