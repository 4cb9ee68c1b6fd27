// A broken invariant in a fuzz target stops the run, so libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

// Evaluates ACondition once. When it is false, the macro prints the condition's own text with the
// file and line to standard error and aborts, so the run stops on a crash. The do-while(false)
// wrapper makes it act as one statement, so it may follow an unbraced if and take a trailing
// semicolon.
#define FUZZ_CHECK(ACondition)                                                                     \
    do {                                                                                           \
        if (!(ACondition)) {                                                                       \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #ACondition, __FILE__,         \
                         __LINE__);                                                                \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
