#pragma once
// The window's saved sets of options, read for --preset from where the window keeps its
// settings: the registry key HKEY_CURRENT_USER\Zelq\Quenrik on Windows, elsewhere the file
// ${XDG_CONFIG_HOME:-$HOME/.config}/Zelq/Quenrik.reg.

#include <string>
#include <vector>

struct SavedOptionSets {
    std::string location;             // where they were looked for, as the user would look
    std::vector<std::string> texts;   // the stored texts, PRESET_1 onwards
};

SavedOptionSets readSavedOptionSets();
