// A reply is read in one streaming pass where it comes in the plain form of replies and through
// pugixml's tree otherwise. The streaming pass may give any document up to the tree, but what it
// reads must be read alike by the tree: the same success and the same record. The first byte picks
// the reply class, so that nested records, arrays, attributes and numbers of several shapes are
// reached.

#include "DWEBay2/types/EBayAddItemResponseType.h"
#include "DWEBay2/types/EBayGetSellerListResponseType.h"
#include "DWEBay2/types/EBayGetUserResponseType.h"
#include "DWEBay2/types/EBayUploadSiteHostedPicturesResponseType.h"
#include "DWEBay2/types/EBayVerifyAddItemResponseType.h"
#include "DWGeneratedObject/DWXMLReadPass.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<DWGeneratedObject> recordOfKind(uint8_t kind)
{
    switch (kind % 5) {
    case 0:
        return std::make_unique<EBayAddItemResponseType>();
    case 1:
        return std::make_unique<EBayVerifyAddItemResponseType>();
    case 2:
        return std::make_unique<EBayUploadSiteHostedPicturesResponseType>();
    case 3:
        return std::make_unique<EBayGetUserResponseType>();
    default:
        return std::make_unique<EBayGetSellerListResponseType>();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray document(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const auto streamed = recordOfKind(data[0]);
    if (!dw::xml::readThrough(*streamed, document, dw::xml::ReadPass::StreamingOnly))
        return 0;
    const auto fromTree = recordOfKind(data[0]);
    QString error;
    if (!dw::xml::readThrough(*fromTree, document, dw::xml::ReadPass::TreeOnly, &error)) {
        std::fprintf(stderr, "The streaming pass read a document the tree refuses: %s\n", error.toUtf8().constData());
        std::abort();
    }
    if (!streamed->isEqual(*fromTree)) {
        std::fprintf(stderr, "The passes read the document differently:\nstreamed: %s\ntree:     %s\n",
                     streamed->xmlRequestData().constData(), fromTree->xmlRequestData().constData());
        std::abort();
    }
    return 0;
}
