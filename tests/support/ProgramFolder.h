#pragma once
// The paths of the build a test or benchmark needs (a helper program, a fixture folder) are
// compiled in relative to the program's own folder (ormel_build_paths in
// cmake/OrmelTargets.cmake), never whole: a compile line that named the checkout's folder would
// keep a clone at any other path from the compiler cache.

#include <string>

// `relative`, as compiled in, made whole against the folder of this program's executable.
std::string FromProgramFolder(const char* relative);
