// The win search done word for word as the six passes describe it: every line's text is built
// letter by letter with FieldValueChar and searched with std::string::find. It is the yardstick
// that FindWinner's bit masks are measured against. (tests/tst_rules.cpp states the six passes
// once more for itself, so that the tests do not depend on the benchmarks.)
#pragma once

#include "Used.h"

#include <array>
#include <cstdint>

// What each pass found: crosses and noughts, passes in their order (columns first).
struct TPassFinds
{
    std::array<bool, 6> Crosses{};
    std::array<bool, 6> Noughts{};
};

TPassFinds LiteralPassFinds(const T_X0_Field &Field, const TGameSettings &Settings);

// Same contract as FindWinner: 0 no run, 1 crosses, 2 noughts; the last pass with a find wins;
// a run length of 0 finds nothing.
std::uint8_t LiteralFindWinner(const T_X0_Field &Field, const TGameSettings &Settings);
