// The platform's certificate services for the card manager: the system's
// certificate dialog and the current user's trusted stores. Each takes DER
// bytes and answers a status code; nothing is thrown.
//
// The user's "Root" and "CA" stores are those of our CryptoAPI stand-in:
// they never feed the system's TLS trust.
#pragma once

// 0 when the dialog was started; 1 when the bytes are no certificate or no
// viewer is available.
int ShowCertificateDetail(const char* der, int length);
// A self-signed certificate goes to the user's "Root", any other to "CA";
// one already there counts as added. 0 on success, 2 on every failure.
int AddCertificateToTrusted(const char* der, int length);
// 0; `*supported` tells whether the viewer is installed.
int IsCertificateDetailSupported(bool* supported);
