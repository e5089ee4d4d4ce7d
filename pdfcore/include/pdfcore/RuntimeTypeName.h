// The run-time type name as the engine's messages spell it: "class " and the
// class name with its namespace, for example "class QelPDFCoreLib::PDFName".
#pragma once

#include <string>
#include <typeinfo>

namespace QelPDFCoreLib {

std::string RuntimeTypeNameA(const std::type_info& type);
std::wstring RuntimeTypeName(const std::type_info& type);

} // namespace QelPDFCoreLib
