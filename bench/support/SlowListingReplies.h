#pragma once
// The replies of a listing's calls that the upload benchmarks give: every call succeeds after the
// same latency, as a distant eBay answers, so that a run's time is set by how many calls it keeps
// under way.
//
//     dw::test::FakeTradingApi ebay, pictures;
//     dw::bench::answerListingCallsAfter(ebay, pictures, 50ms);

#include "tests/support/ebay/FakeTradingApi.h"

#include <QByteArray>
#include <chrono>

namespace dw::bench {

inline QByteArray successfulReply(const char* call, const QByteArray& inner = {})
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><)") + call +
           R"(Response xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack>)" + inner + "</" + call + "Response>";
}

// VerifyAddItem and AddItem on `ebay`, UploadSiteHostedPictures on `pictures`.
inline void answerListingCallsAfter(dw::test::FakeTradingApi& ebay, dw::test::FakeTradingApi& pictures,
                                    std::chrono::milliseconds latency)
{
    ebay.setReplies(QStringLiteral("VerifyAddItem"), {{.body = successfulReply("VerifyAddItem"), .delay = latency}});
    ebay.setReplies(QStringLiteral("AddItem"),
                    {{.body = successfulReply("AddItem", "<ItemID>110089122715</ItemID>"), .delay = latency}});
    pictures.setReplies(QStringLiteral("UploadSiteHostedPictures"),
                        {{.body = successfulReply("UploadSiteHostedPictures",
                                                  "<SiteHostedPictureDetails><FullURL>" +
                                                      pictures.server().url(QStringLiteral("/p.JPG")).toUtf8() +
                                                      "</FullURL></SiteHostedPictureDetails>"),
                          .delay = latency}});
}

} // namespace dw::bench
