#pragma once

#include "outputs/certificate.h"

// Draws certificates and summaries as PDF with Qt's own writer. Needs a
// QGuiApplication (fonts); safe on a worker thread. A file is written whole
// under a temporary name and takes its own when complete.
class PdfCertificates : public CertificateWriter {
public:
    Status writeCertificate(const CertificatePage& page) const override;
    Status writeSummary(const SummaryPage& page) const override;
};
