// The JSON payload of the CA-certificate lists (RapidJSON). Kept apart:
// RapidJSON's internal stack does arithmetic on a null pointer before its
// first allocation, which the sanitizer builds exempt in this file only.
#include "core/CACertStorage.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace Tarnel {
namespace Core {
namespace {

bool IsBlank(const std::string& text)
{
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    return true;
}

} // namespace

CACertStorage::PayloadCheck CACertStorage::ParsePayload(const std::string& payload, std::vector<std::string>& pems)
{
    pems.clear();
    if (IsBlank(payload))
        return PayloadCheck::Empty;
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(payload.data(), payload.size());
    if (document.HasParseError() || !document.IsArray() || document.Size() > kMaxCertificates)
        return PayloadCheck::Invalid;
    for (const auto& element : document.GetArray()) {
        if (!element.IsObject())
            return PayloadCheck::Invalid;
        const auto pem = element.FindMember("pem");
        if (pem == element.MemberEnd() || !pem->value.IsString())
            return PayloadCheck::Invalid;
        pems.emplace_back(pem->value.GetString(), pem->value.GetStringLength());
    }
    return PayloadCheck::Ok;
}

std::string CACertStorage::BuildPayload(const std::vector<std::string>& pems)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    writer.StartArray();
    for (const std::string& pem : pems) {
        writer.StartObject();
        writer.Key("pem");
        writer.String(pem.data(), static_cast<rapidjson::SizeType>(pem.size()));
        writer.EndObject();
    }
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace Core
} // namespace Tarnel
