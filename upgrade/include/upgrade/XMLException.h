// An answer of the update service that is malformed or breaks its schema,
// or a schema that cannot be used.
#pragma once

#include <exception>
#include <string>

class XMLException : public std::exception {
public:
    explicit XMLException(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};
