#pragma once
// The ways a remote can hold whoever talks to it, for the table test of each remote: an answer that
// announces more than the remote's cap, one that sends more without announcing it, one that
// trickles a byte now and then (never silent long enough for an inactivity time-out), one that
// never answers, and a gzip bomb. Each test runs the remote's own exchange against every row under
// a dw::ScopedHttpTimeScale (so the real bounds pass in moments) and expects it to end within them
// with a message that names the remote and holds the row's words.
//
//     for (const auto& row : dw::test::hostileReplies(cap)) {
//         SCOPED_TRACE(row.name);
//         const dw::ScopedHttpTimeScale fast(row.millisecondsPerSecond);
//         server.addRoute({.path = "/feed"}, row.reply);
//         ... run the exchange; EXPECT_TRUE(message.contains(row.words)) ...
//     }

#include "tests/support/FakeHttpServer.h"

#include <QByteArray>
#include <QRegularExpression>
#include <chrono>
#include <string>
#include <vector>

namespace dw::test {

// Each second of a time bound lasts this many milliseconds in these tests: a minute's rate
// window passes in 0.6 s, the default total limit of five minutes in 3 s.
inline constexpr int kHostileTimeScale = 10;

struct HostileReply
{
    const char* name;
    FakeHttpReply reply;
    // What the message of the stopped exchange says, whatever the remote, as a regular expression:
    // a silent answer ends by whichever bound of the remote comes first (the inactivity, the
    // total, or a rate window shorter than both).
    QRegularExpression words;
    // The time scale the row runs under. An answer that must arrive whole up to the cap before it
    // shows the cap runs under the real bounds: squeezed, a busy machine could take longer to move
    // megabytes over loopback than the shortened total limit allows, and the row would end by time.
    int millisecondsPerSecond = kHostileTimeScale;
};

// The rows for a remote whose answers are capped at `cap` bytes. The unannounced answer sends its
// bytes for real, so it is left out for caps above 16 MB (the announced one shows those caps).
std::vector<HostileReply> hostileReplies(qint64 cap);

// An answer that begins `beginsAtSeconds` after the request, when the remote states
// `statedSeconds` as the time it may take to answer (its first-answer deadline or its total limit,
// whichever is shorter). One that begins within the stated time must be read whole, however short
// it is; one that would begin after it must end the exchange, so it never begins: the exchange can
// end only by the remote's bound, not by a race with it. The rows run under their own time scale,
// chosen so that the stated time passes in `statedMilliseconds`; the margin a row that is read has
// on a busy machine is the rest of the stated time after it began.
struct LateAnswer
{
    std::string name;
    std::chrono::milliseconds delay; // the answer's delay in real time, under the row's time scale
    bool read;                       // it begins within the stated time
    int millisecondsPerSecond;
};

// Rows at each of `beginsAtSeconds`; without them, at half the stated time (inside) and a quarter
// past it (outside, so never).
std::vector<LateAnswer> lateAnswers(int statedSeconds, std::vector<int> beginsAtSeconds = {},
                                    int statedMilliseconds = 2000);

// A gzip stream of `inflatedBytes` zero bytes: a few kilobytes that unpack a thousand times over.
QByteArray gzipBomb(qint64 inflatedBytes);

} // namespace dw::test
