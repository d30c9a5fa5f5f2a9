/*
 * Gives the fuzz targets a property check that, unlike assert, stays active when NDEBUG is
 * defined, and a way to take the raw input as a Text.
 */
#pragma once
// A broken property ends the run as a crash, so libFuzzer keeps the input.
#include "model/Text.h"

#include <cstdio>
#include <cstdlib>

// The do-while makes the macro a single statement, so it can stand unbraced under an if or a for.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);                      \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// The length goes along because the input has no closing zero and may hold zeros inside.
inline Text fuzzBytes(const uint8_t *data, size_t size)
{
    return Text(reinterpret_cast<const char *>(data), qsizetype(size));
}
