#pragma once

#include <exception>

/// Runs the body of something that the host calls. An exception of ours, which can only mean that memory ran out,
/// would be foreign to the host's runtime, and becomes the result `failure` instead.
template <typename Body>
int atBoundary(int failure, Body body)
{
    try {
        return body();
    } catch (const std::exception&) {
        return failure;
    }
}
