#pragma once
// Tells whether an address uploaded earlier can serve again, so that its upload record can be
// reused instead of sending the picture again.
//
//     if (QMHTTPAdapter::sharedAdapter().addressCanServeAgain(record->imageURL()))
//         return record->imageURL();
//
// A HEAD request with a connect and an inactivity time-out; an answer other than 2xx from that
// very address says the picture is missing (a redirect too). Blocks its thread; never on the main
// thread.

#include <QString>

class QMHTTPAdapter
{
public:
    static QMHTTPAdapter& sharedAdapter();

    // Whether an address uploaded earlier can serve again instead of a new upload: it answers
    // (2xx from that very address), or no answer came at all. Only an answer can say that a picture is gone; a
    // network or a host that is out for the moment (the outage that failed the last attempt, say)
    // does not, and uploading the picture again would put a second copy there.
    bool addressCanServeAgain(const QString& address) const;

    static constexpr int kTimeoutSeconds = 20;
};
