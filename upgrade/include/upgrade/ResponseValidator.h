// A RelaxNG schema of the service's answers and its validation context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libxml/relaxng.h>

class ResponseValidator {
public:
    // Loads the schema file; throws XMLException when it cannot be used.
    explicit ResponseValidator(const std::string& schemaPath);
    ~ResponseValidator();
    ResponseValidator(const ResponseValidator&) = delete;
    ResponseValidator& operator=(const ResponseValidator&) = delete;

    // 0, or throws XMLException with the collected errors.
    int32_t validate(xmlDocPtr document);

    const std::vector<std::string>& warnings() const { return warningList; }

private:
    static void CollectError(void* self, const char* format, ...);
    static void CollectWarning(void* self, const char* format, ...);
    static std::string JoinedErrors(const std::string& heading, const std::vector<std::string>& errors);

    xmlRelaxNGPtr schema = nullptr;
    xmlRelaxNGValidCtxtPtr validContext = nullptr;
    std::vector<std::string> errorList;
    std::vector<std::string> warningList;
};
