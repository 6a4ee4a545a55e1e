// The two functions every fuzz target offers, in libFuzzer's form. The same
// target source builds into a libFuzzer program (build-fuzz, clang) and into
// a plain program that runs the kept inputs once (replaymain.cpp), so the
// inputs that once broke something are tried by every build's test run.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
