#pragma once
// Connects the server data module and the Cc controls to the client's windows: the central
// exception handler, the busy cursor, the progress window of file transfers, the reconcile dialog
// and the first-use question about a server certificate.
#include <QString>

class TRemoteServerDataModule;

// The question shown when a server presents a certificate that nothing vouches for yet.
QString CertificateQuestionText(const QString& Address, const QString& Fingerprint);

void InstallClientUi(TRemoteServerDataModule& Module);
