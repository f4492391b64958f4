#pragma once
// What tests read of a preview page's making; the program and the tools never include this header.

class QMPreviewGenerator;
class QString;

class QMPreviewGeneratorForTesting
{
public:
    // The nonce the page's own scripts carry: one per generator.
    static const QString& scriptNonce(const QMPreviewGenerator& generator);
};
