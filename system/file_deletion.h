#pragma once

#include <filesystem>

// A file whose permission bits grant nobody write access counts as read-only, as a file with
// the read-only attribute does on Windows. Judged by the bits alone, so it holds for root too.
bool isReadOnlyFile(const std::filesystem::path& path);

// Removes the file for good (no recycle bin). A read-only file is left alone. False when the
// file is still there or was never there.
bool deleteFilePermanently(const std::filesystem::path& path);

// Moves the file to the desktop's trash (the freedesktop trash on Linux, the Recycle Bin on
// Windows), where the user can get it back. A read-only file is left alone. False when the
// file did not go: read-only, gone, or a volume without a trash.
bool moveFileToTrash(const std::filesystem::path& path);
