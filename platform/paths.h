#pragma once
#include <string>

// Folder of the running executable, with a trailing '/', from /proc/self/exe ("" when unknown).
std::string platform_executable_dir();
