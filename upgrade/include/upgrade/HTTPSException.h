// A failed step of an HTTP(S) exchange with the update service.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

class HTTPSException : public std::exception {
public:
    // `number` is the HTTP client's error code, `step` the failing step.
    HTTPSException(const std::string& message, int32_t number, int32_t step);
    const char* what() const noexcept override { return fullText.c_str(); }
    int32_t number() const { return libraryErrorNumber; }
    int32_t step() const { return stepNumber; }

private:
    std::string message;
    std::string fullText;
    int32_t libraryErrorNumber;
    int32_t stepNumber;
};
