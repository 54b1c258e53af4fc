#pragma once
// Whole-file reads and writes for import and export. Paths are UTF-8. Failures raise Exception
// naming the file and the reason.

#include <string>

bool FileExists(const std::string& path);
std::string ReadWholeFile(const std::string& path);

// Writes `bytes` to a new file beside `path` and renames it over `path`, so a failed write
// leaves any earlier file as it was. The new file and the rename are flushed to disk before it
// returns. The file is readable by its owner only, as the hive is.
void WriteFileReplacing(const std::string& path, const std::string& bytes);
