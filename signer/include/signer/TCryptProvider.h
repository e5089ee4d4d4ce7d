// A cryptographic provider named by the engine: its name and type.
#pragma once

#include <cstdint>
#include <string>

class TCryptProvider {
public:
    TCryptProvider() = default;
    TCryptProvider(std::string name, uint32_t type) : name_(std::move(name)), type_(type) {}
    virtual ~TCryptProvider() = default;
    const std::string& GetName() const { return name_; }
    uint32_t GetType() const { return type_; }

private:
    std::string name_;
    uint32_t type_ = 1;
};
