// Files of the build and source trees as test programs find them at run time. Their
// names are compiled in relative to the build tree's top (see nivra_test_definitions in
// testing/CMakeLists.txt), so an object reads the same in every clone and the compiler
// cache serves a fresh one; the top is the nearest folder above the running program that
// holds CMakeCache.txt, so a test program runs by hand from any working directory.
#pragma once

#include <string>

namespace testing_support {

// The absolute path of `relative` (relative to the build tree's top), for as long as the
// program runs. Throws std::runtime_error naming the path it looked for when no such file
// or folder exists.
const char* BuildTreePath(const std::string& relative);

}  // namespace testing_support
