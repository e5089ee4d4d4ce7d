// A cryptographic provider named by the engine: its name and type
// (1 = PROV_RSA_FULL, 24 = PROV_RSA_AES; 0 when none is named).
#pragma once

#include <cstdint>
#include <string>

class TCryptProvider {
public:
    TCryptProvider() = default;
    TCryptProvider(std::string name, uint32_t type) : name_(std::move(name)), type_(type) {}
    TCryptProvider(const TCryptProvider&) = default;
    TCryptProvider& operator=(const TCryptProvider&) = default;
    virtual ~TCryptProvider() = default;

    const std::string& GetName() const { return name_; }
    uint32_t GetType() const { return type_; }
    // Both names and both types equal.
    bool operator==(const TCryptProvider& other) const { return name_ == other.name_ && type_ == other.type_; }
    bool operator!=(const TCryptProvider& other) const { return !(*this == other); }
    void Clear() {
        name_.clear();
        type_ = 0;
    }

private:
    std::string name_;
    uint32_t type_ = 0;
};
