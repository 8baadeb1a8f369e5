#pragma once
#include <string>

// Folder of the running executable, with a trailing '/', from /proc/self/exe ("" when unknown or
// when the path does not fit PATH_MAX).
std::string platform_executable_dir();
