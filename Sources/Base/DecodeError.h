#pragma once

#include <exception>

// A stored record that cannot be decoded: a member missing or of the wrong type.
class DecodeError : public std::exception {
public:
    const char* what() const noexcept override { return "stored record cannot be decoded"; }
};
