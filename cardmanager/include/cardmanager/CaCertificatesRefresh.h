// The start-up download of the maker's signed CA-certificate list into
// CA_Certificates.oxb beside Tarnel.ini, conditional on the Last-Modified
// value of the last stored download. Every outcome is only logged.
#pragma once

// Sends the request and returns at once; the answer is handled on the
// calling thread's event loop.
void refreshCaCertificates();
