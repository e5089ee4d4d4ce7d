#include "upgrade/HTTPSException.h"

HTTPSException::HTTPSException(const std::string& message, int32_t number, int32_t step)
    : message(message), libraryErrorNumber(number), stepNumber(step)
{
    fullText = "Error in HTTPS connection.\nLibrary error number: " + std::to_string(number) + "\nMessage: " + message +
               "\nLine: " + std::to_string(step) + "\n";
}
