#pragma once
// The system's words for an error, as the conversion's messages carry them: the C library's on
// POSIX, the Windows file functions' own (FormatMessage) on Windows, where the same fault has
// another number.

#include <string>

namespace fixture {

std::string systemReason(int posixError, unsigned long windowsError);

} // namespace fixture
