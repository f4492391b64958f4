#pragma once
// What tests observe of the picture transformer, kept out of its own header so that no code of the
// program leans on it. Included only by tests (and the transformer's source, which counts).

namespace QMEbayImageTransformerTesting {

// Pictures this process's transformer decoded on the main thread. Windows hand every decode to
// their workers, so it stays at none while they open and show documents.
int picturesDecodedOnMainThread();

} // namespace QMEbayImageTransformerTesting
