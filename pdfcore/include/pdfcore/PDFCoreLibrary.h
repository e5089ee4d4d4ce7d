// Start and stop of the PDF engine: the registry of dictionary type
// detectors lives from PDFCoreInitialize to PDFCoreFinalize. The engine's
// logging start is PDFCoreInitializeLogging (Logger.h).
#pragma once

namespace QelPDFCoreLib {

// An empty registry (an existing one is kept); true.
bool PDFCoreInitialize();
// Deletes every detector and the registry; without one nothing happens; true.
bool PDFCoreFinalize();
// The engine's version as its files and logs name it ("v3.15.1.0").
const char* PDFCoreVersion();

} // namespace QelPDFCoreLib
