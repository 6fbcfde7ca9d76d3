// The checksum files of the golden renders: one line per rendered picture
// after a comment header, written only on an explicit --write.
#ifndef FX_TESTS_GOLDEN_FILE_H
#define FX_TESTS_GOLDEN_FILE_H

#include <string>
#include <vector>

// "--write": writes header and lines to path when every render succeeded.
// "--check": compares them with path and shows the lines that differ.
// Returns the program's exit code; tool names the program in messages.
int goldenFinish(const char* tool, const std::string& mode, const std::string& path,
                 const std::string& header, const std::vector<std::string>& lines, bool ok);

#endif
