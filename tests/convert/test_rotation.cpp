// The rotation choice as text: an optional sign and decimal digits, anything else turning nothing.

#include <doctest/doctest.h>

#include "convert/core/rotation.h"

using velmora::parseRotation;

// A rejected text gives 0 just as "0" does, so the bad rows carry digits: "90deg" must not keep
// the 90 read before the letters. "+99999999999" passes 2147483647 and must give 0, neither
// wrapped nor cut to the largest value.
TEST_CASE("parses the rotation text")
{
    struct Row {
        const char* name;
        const char* text;
        int angle;
    };
    const Row rows[] = {
        {"0", "0", 0},
        {"+90", "+90", 90},
        {"-270", "-270", -270},
        {"no sign", "180", 180},
        {"empty", "", 0},
        {"sign alone", "-", 0},
        {"two signs", "+-90", 0},
        {"letters", "90deg", 0},
        {"space", " 90", 0},
        {"beyond 32 bits", "+99999999999", 0},
        {"largest", "2147483647", 2147483647},
        {"letter first", "x90", 0},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name) { CHECK(parseRotation(row.text) == row.angle); }
    }
}
