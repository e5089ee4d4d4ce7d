#include "upgrade/ResponseValidator.h"

#include <cstdarg>
#include <cstdio>

#include "upgrade/XMLException.h"

namespace {

constexpr size_t kLongestMessage = 4095;

std::string FormatMessage(const char* format, va_list args)
{
    char buffer[kLongestMessage + 1];
    int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (written < 0)
        return std::string();
    return std::string(buffer);
}

} // namespace

ResponseValidator::ResponseValidator(const std::string& schemaPath)
{
    if (xmlRelaxNGInitTypes() != 0)
        throw XMLException("Could not initialize RelaxNG types");
    xmlRelaxNGParserCtxtPtr parser = xmlRelaxNGNewParserCtxt(schemaPath.c_str());
    if (!parser)
        throw XMLException("Could not initialize RelaxNG parser");
    xmlRelaxNGSetParserErrors(parser, &ResponseValidator::CollectError, &ResponseValidator::CollectWarning, this);
    schema = xmlRelaxNGParse(parser);
    if (!schema) {
        xmlRelaxNGFreeParserCtxt(parser);
        throw XMLException(JoinedErrors("Specification parsing failed with following errors:\n", errorList));
    }
    errorList.clear();
    warningList.clear();
    validContext = xmlRelaxNGNewValidCtxt(schema);
    if (!validContext) {
        xmlRelaxNGFreeParserCtxt(parser);
        xmlRelaxNGFree(schema);
        throw XMLException("Could not create a validator from a RNG schema");
    }
    xmlRelaxNGSetValidErrors(validContext, &ResponseValidator::CollectError, &ResponseValidator::CollectWarning, this);
    xmlRelaxNGFreeParserCtxt(parser);
}

ResponseValidator::~ResponseValidator()
{
    xmlRelaxNGFreeValidCtxt(validContext);
    xmlRelaxNGFree(schema);
}

int32_t ResponseValidator::validate(xmlDocPtr document)
{
    errorList.clear();
    warningList.clear();
    if (document && xmlRelaxNGValidateDoc(validContext, document) == 0)
        return 0;
    throw XMLException(JoinedErrors("Response validation failed with the following errors:\n", errorList));
}

void ResponseValidator::CollectError(void* self, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    static_cast<ResponseValidator*>(self)->errorList.push_back(FormatMessage(format, args));
    va_end(args);
}

void ResponseValidator::CollectWarning(void* self, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    static_cast<ResponseValidator*>(self)->warningList.push_back(FormatMessage(format, args));
    va_end(args);
}

std::string ResponseValidator::JoinedErrors(const std::string& heading, const std::vector<std::string>& errors)
{
    if (errors.empty())
        return heading + "unspecified";
    std::string text = heading;
    for (const std::string& error : errors)
        text += error + "\n";
    return text;
}
