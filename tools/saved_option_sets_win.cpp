/*
 * Tries each numbered value under the window's registry key in turn and collects the texts found,
 * in number order. Names go to the registry as UTF-16, and texts come back as the UTF-8 used
 * elsewhere in the tool. If the key cannot be opened, the list is empty but the location is still
 * filled in for messages.
 */
#include "saved_option_sets.h"

#include "convert/core/option_set.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwchar>

namespace {

std::wstring wide(const std::string& text)
{
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(std::size_t(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length);
    return result;
}

std::string utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(std::size_t(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length, nullptr, nullptr);
    return result;
}

} // namespace

SavedOptionSets readSavedOptionSets()
{
    SavedOptionSets sets;
    sets.location = "HKEY_CURRENT_USER\\Zelq\\Quenrik";
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Zelq\\Quenrik", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return sets;
    for (int number = 1; number <= velmora::kMaxOptionSets; ++number) {
        const std::wstring name = wide(velmora::optionSetValueName(number));
        DWORD bytes = 0;
        // This call only asks for the size. A number that holds no text value is passed over, so
        // gaps are allowed.
        if (::RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
            continue;
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        if (::RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS)
            continue;
        // Cuts off the terminator and the spare character, which would otherwise end up inside the
        // UTF-8 text.
        text.resize(wcsnlen(text.c_str(), text.size()));
        sets.texts.push_back(utf8(text));
    }
    ::RegCloseKey(key);
    return sets;
}
