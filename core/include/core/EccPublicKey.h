// An elliptic-curve public key (curve NID and the point X || Y) over
// OpenSSL, and the table of the curves the cards know.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Key.h"

namespace Tarnel {
namespace Core {

// One row of the curve table: the card's curve code, OpenSSL's NID and the
// coordinate length in bytes.
struct EccCurve {
    uint8_t cardCode;
    int nid;
    uint32_t coordinateLength;
};

// The row of a card curve code, or null when the cards do not know it.
const EccCurve* FindCurveByCode(uint8_t cardCode);

class EccPublicKey : public AsymPublicKey {
public:
    EccPublicKey();
    ~EccPublicKey() override;

    // 101 for a null point or length 0, 100 when memory runs out.
    int SetKey(int curveNid, const uint8_t* point, uint32_t pointLength);
    // The card curve code of the key's curve; false when the table lacks it.
    bool GetCardCurveCode(uint8_t* cardCode) const;

    int Encrypt(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t* outputLength, int padding) override;
    int VerifyRaw(const uint8_t* expected, uint32_t expectedLength, const uint8_t* signature,
                  uint32_t signatureLength) override;
    int Verify(Hash* hash, const uint8_t* signature, uint32_t signatureLength, int padding) override;
    int LoadFromCardPublicKey(const CardPublicKey* key) override;

    int GetCurveNid() const { return curveNid_; }
    const uint8_t* GetPoint() const { return point_.data(); }
    uint32_t GetPointLength() const { return static_cast<uint32_t>(point_.size()); }

private:
    int curveNid_;
    std::vector<uint8_t> point_;
};

} // namespace Core
} // namespace Tarnel
