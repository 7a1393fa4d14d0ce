#pragma once

#include <string>

/// What tells this machine from others, in hexadecimal: its disks, its processor and a text of its firmware.
std::string GetMachineIdentity();
