// Errors of the framework and of the library built on it.
#pragma once
#include <stdexcept>
#include <string>

namespace fw {

// The general exception class. Library errors carry their fixed texts
// ("Can not create a link to myself." and the like) as the message.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A text that does not convert to the number, colour or value asked for.
// The message names the text that failed: '"1,5" is not a valid floating point value'.
class ConvertError : public Exception {
public:
    explicit ConvertError(const std::string& message) : Exception(message) {}
};

} // namespace fw
