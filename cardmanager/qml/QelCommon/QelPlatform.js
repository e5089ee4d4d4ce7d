.pragma library
// The parts of the windows that only the Windows build offers: the
// Winlogon certificate, registering certificates in the system store and
// adding a CA certificate to the trusted ones. Decided here once, from the
// platform the program was built for.
var windowsFeatures = Qt.platform.os === "windows"
