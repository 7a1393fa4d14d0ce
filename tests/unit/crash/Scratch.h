#pragma once

#include "crash/ModulePath.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

/// A file that was built beside the test program.
inline std::string builtFile(const char* name)
{
    return ModulePath::ofHost().sibling(name).data();
}

/// Empty for a missing file.
inline std::string contentsOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// An empty folder, with a blank in its name, in the Wine prefix that the test program has to itself.
inline std::filesystem::path newFolder()
{
    static int made = 0;
    const auto folder = std::filesystem::temp_directory_path() / ("crash " + std::to_string(++made));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    return folder;
}
