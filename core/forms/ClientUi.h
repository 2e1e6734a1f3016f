#pragma once
// Connects the server data module and the Cc controls to the client's windows: the central
// exception handler, the busy cursor, the progress window of file transfers, the reconcile dialog
// the first-use question about a server certificate, and the grid's and report output's seams.
#include <QString>

class TRemoteServerDataModule;

// The question shown when a server presents a certificate that nothing vouches for yet; it says
// where to compare the fingerprint: with the county's administrator for its own server, with the
// server's own keepers for another (OwnServer false), which is another county's bureau for that
// county's record server (OtherCounty its name).
QString CertificateQuestionText(const QString& Address, const QString& Fingerprint, bool OwnServer = true,
                                const QString& OtherCounty = QString());
// The question for the address as the module knows it: before the sign-in and at the signed-in
// server the county's own, else another county's record server or another server.
QString CertificateQuestionFor(const TRemoteServerDataModule& Module, const QString& Address, const QString& Fingerprint);

void InstallClientUi(TRemoteServerDataModule& Module);

// Routes the grid's and the report output's seams to the client's own: message boxes, file
// dialogs and modal windows through UiSeams, the grid's progress to the shared progress window,
// and their failures to the central handler. Part of InstallClientUi; tests call it alone.
void InstallPlatformUi();
