/*
 * Turns a system error number into the system's own message text in UTF-8, for comparison with
 * messages that carry it. Each platform's version uses one of the two numbers and ignores the
 * other, so callers pass both.
 */
#include "system_reason.h"

#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace fixture {

#ifdef _WIN32
// Without the trailing full stop and line break, as the messages add their own punctuation.
std::string systemReason(int, unsigned long windowsError)
{
    // FormatMessageW allocates the buffer and stores its address here, hence the cast below. If it
    // fails, the length is 0 and the result is an empty string.
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        DWORD(windowsError), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide(text ? text : L"", length);
    ::LocalFree(text);
    while (!wide.empty() && (wide.back() == L'.' || wide.back() == L' ' || wide.back() == L'\r' || wide.back() == L'\n'))
        wide.pop_back();
    // The first call only measures. Since the length is passed explicitly, the count includes no
    // terminating zero and fits the string exactly.
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}
#else
std::string systemReason(int posixError, unsigned long)
{
    return std::generic_category().message(posixError);
}
#endif

} // namespace fixture
