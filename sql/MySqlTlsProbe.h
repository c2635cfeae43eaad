#pragma once
// Which certificate a MySQL server shows when a client asks it for TLS, found without logging in:
// the probe reads the server's greeting, refuses a server that does not offer TLS, asks for TLS,
// takes the certificate of the handshake and closes the connection. Neither user name nor
// password is sent.
//
// A connection whose server cannot be checked against a certificate authority pins the
// certificate found here, so the client library itself refuses a server that then answers without
// TLS or with another certificate, before the login leaves the machine.

#include <QString>

// The SHA-1 fingerprint of the server's certificate as the client library's "ssl-fp" option takes
// it (hex pairs separated by colons). Raises Exception: the server cannot be reached within
// timeoutSeconds, answers with an error, does not offer TLS, or the TLS handshake fails.
QString MySqlCertificateFingerprint(const QString& host, int port, int timeoutSeconds);
