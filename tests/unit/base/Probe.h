#pragma once

#include "base/Log.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include <process.h>

/// A file of the product, as the build leaves it.
inline std::string shippedFile(const char* name)
{
    return GetExeDir() + R"(\..\..\bin\)" + name;
}

/// The probe program, alone in a folder of the test's own Wine prefix.
class Probe {
public:
    Probe()
    {
        std::filesystem::create_directory(folder);
        std::filesystem::copy_file(GetExeDir() + "\\base_probe.exe", folder / "probe.exe");
    }
    ~Probe() { std::filesystem::remove_all(folder); }

    void run(const std::string& commands) const
    {
        EXPECT_EQ(_spawnl(_P_WAIT, (folder / "probe.exe").string().c_str(), "probe", commands.c_str(), nullptr), 0);
    }

    /// With "\n" for its line ends, and empty when it is missing.
    std::string log(const char* name) const
    {
        std::ifstream in(folder / name);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    const std::filesystem::path folder = "C:\\Probe";
};
