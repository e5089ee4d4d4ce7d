// A host of the JSON interface in a test: one request through
// QelPKI2_ProcessJSON, its result, reply and last-error text.
#pragma once

#include "pki2/QelPKI2.h"

#include <json/json.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

struct JsonAnswer {
    int result;
    Json::Value reply;
    std::string error;
};

inline JsonAnswer CallJson(const std::string& method, const Json::Value& in)
{
    Json::Value request;
    request["Method"] = method;
    if (!in.isNull())
        request["IN"] = in;
    const std::string text = Json::writeString(Json::StreamWriterBuilder(), request);
    char* reply = nullptr;
    JsonAnswer answer{QelPKI2_ProcessJSON(text.c_str(), &reply), Json::Value(), std::string()};
    if (reply != nullptr) {
        Json::CharReaderBuilder builder;
        std::string ignored;
        std::istringstream stream(reply);
        Json::parseFromStream(builder, stream, &answer.reply, &ignored);
        QelPKI2_Free(reply);
    }
    char* error = nullptr;
    QelPKI2_GetError(&error);
    if (error != nullptr) {
        answer.error = error;
        QelPKI2_Free(error);
    }
    return answer;
}

// The last-error text outlives a request: a test that reads it after a
// success clears it first.
// "CreateKey"'s input for a 2048-bit RSA key in the provider's container.
inline Json::Value RsaKeyRequest(const std::string& provider, const std::string& container)
{
    Json::Value key;
    key["ProviderName"] = provider;
    key["ContainerName"] = container;
    key["KeyGenAlgorithm"] = "RSA";
    key["KeyGenFlag"] = 1;
    key["RSAKeyLength"] = 2048;
    return key;
}

inline void ClearJsonError()
{
    Json::Value in;
    in["Error"] = "";
    CallJson("SetProperty", in);
}

// A JSON value of a text literal, e.g. Js(R"({"Index": 0})").
inline Json::Value Js(const std::string& text)
{
    Json::Value value;
    std::istringstream stream(text);
    Json::CharReaderBuilder builder;
    std::string ignored;
    Json::parseFromStream(builder, stream, &value, &ignored);
    return value;
}

// A file's text, and the standard output of a shell command of the test's own.
inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}
