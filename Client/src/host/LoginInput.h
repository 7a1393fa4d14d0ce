#pragma once

#include <string>

struct Credentials {
    std::string group;
    std::string user;
    std::string password;
};

/// False, after a popup that says what is wrong, when a text is empty or has a space in it.
bool acceptLoginInput(const Credentials& input);

/// The byte 0x01 and the MD5 digest: the form in which a password is stored and sent. One in that form stays as it is.
std::string digestForm(const std::string& password);
