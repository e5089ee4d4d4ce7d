// The engine's small operations: GUIDs, the file chooser, the message
// texts as bytes under the current code page and the COM interface's two
// base64 decodings.
#include <openssl/rand.h>

#include <cstdio>

#include "SignerErrors.h"
#include "platform/Prompts.h"
#include "signer/TLog.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"
#include "signer/TUtilUi.h"

namespace {

constexpr uint32_t kErrorOutOfMemory = 27;
constexpr uint32_t kErrorNoFileChosen = 7106;

} // namespace

bool TSigner::Outcome(uint32_t code) {
    SetLastError(code);
    return code == 0;
}

bool TSigner::CreateGuid(int32_t format, std::u16string& out) {
    Trace("CreateGuid", __LINE__);
    TLog::Write(kTrace, "format: %ld", static_cast<long>(format));
    uint8_t id[16];
    if (RAND_bytes(id, sizeof id) != 1)
        return Outcome(kErrorOutOfMemory);
    id[6] = static_cast<uint8_t>((id[6] & 0x0F) | 0x40);
    id[8] = static_cast<uint8_t>((id[8] & 0x3F) | 0x80);
    const char* digits = format == 1 ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string text;
    for (size_t i = 0; i < sizeof id; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += u'-';
        text += static_cast<char16_t>(digits[id[i] >> 4]);
        text += static_cast<char16_t>(digits[id[i] & 0x0F]);
    }
    out = text;
    return Outcome(0);
}

bool TSigner::ChooseFile(const std::u16string& title, const std::u16string& filter, uint32_t filterIndex,
                         const std::u16string& defaultExtension, const std::u16string& initialFolder, bool open,
                         std::u16string& out) {
    Trace("ChooseFile", __LINE__);
    if (!CheckFileOperation())
        return false;
    std::u16string systemFilter;
    if (!filter.empty()) {
        systemFilter = filter;
        for (char16_t& c : systemFilter)
            if (c == u'|')
                c = u'\0';
        systemFilter.append(2, u'\0');
    }
    std::u16string chosen;
    if (TUtilUi::FileDialog(chosen, systemFilter, filterIndex, defaultExtension, title, initialFolder, open) == 0)
        return Outcome(kErrorNoFileChosen);
    out = chosen;
    return Outcome(0);
}

std::vector<uint8_t> TSigner::TextToBytes(const std::u16string& text) const {
    std::vector<uint8_t> bytes;
    const auto resource = TResource::GetInstance();
    if (resource->IsUnicodeCodePage()) {
        bytes.reserve(text.size() * 2);
        for (char16_t unit : text) {
            bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
            bytes.push_back(static_cast<uint8_t>(unit >> 8));
        }
        return bytes;
    }
    const std::string narrow = TUtil::WideToMultiByte(text, resource->GetCodePage());
    bytes.assign(narrow.begin(), narrow.end());
    return bytes;
}

std::u16string TSigner::BytesToText(const std::vector<uint8_t>& bytes) const {
    const auto resource = TResource::GetInstance();
    if (resource->IsUnicodeCodePage()) {
        std::u16string text;
        text.reserve((bytes.size() + 1) / 2);
        // An odd last byte stays as a unit of its own rather than being dropped.
        for (size_t i = 0; i < bytes.size(); i += 2)
            text += static_cast<char16_t>(bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0));
        return text;
    }
    return TUtil::MultiByteToWide(std::string(bytes.begin(), bytes.end()), resource->GetCodePage());
}

bool TSigner::DecodeBase64Text(const std::u16string& text, std::u16string& out) {
    std::vector<uint8_t> bytes;
    if (!DecodeBase64(TUtil::WideToMultiByte(text, 0), bytes))
        return false;
    out = BytesToText(bytes);
    return true;
}

bool TSigner::DecodeBase64ToVariant(const std::u16string& text, qelcom::VARIANT* out) {
    std::vector<uint8_t> bytes;
    if (!DecodeBase64(TUtil::WideToMultiByte(text, 0), bytes))
        return false;
    if (out == nullptr)
        return Outcome(kErrorInternal);
    qelcom::VARIANT value;
    if (!TUtil::BytesToVariant(bytes, &value))
        return Outcome(kErrorInternal);
    *out = value;
    return Outcome(0);
}
