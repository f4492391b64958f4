#include "tests/support/HostileRemotes.h"

#include <algorithm>
#include <stdexcept>
#include <zlib.h>

namespace dw::test {

std::vector<HostileReply> hostileReplies(qint64 cap)
{
    using namespace std::chrono_literals;
    std::vector<HostileReply> rows{
        // The header promises more than the cap; the few bytes sent are never the whole of it. It
        // ends at the header, so it runs under the real bounds: squeezed, a busy machine could take
        // longer than a remote's shortened bound to bring the header at all.
        {"announces too much",
         {.headerFields = {{"Content-Length", QByteArray::number(cap + 1)}}, .body = "x", .cutAfterBytes = 200},
         QRegularExpression(QStringLiteral("was larger than")),
         1000},
        // Half a byte a second of the remote's time, under a time scale five times the others': the
        // pause between two bytes stays a thirtieth of a minute, but lasts long enough in real time
        // that a busy machine's delays do not make the trickle fall silent for an inactivity bound.
        {"trickles",
         {.body = QByteArray(4096, 'x'), .trickle = 100ms},
         QRegularExpression(QStringLiteral("too slowly")),
         5 * kHostileTimeScale},
        {"never answers",
         {.stall = true},
         QRegularExpression(QStringLiteral("nothing was sent or received|took longer than|too slowly"))},
    };
    if (cap <= (qint64(16) << 20))
        rows.insert(rows.begin() + 1, {"sends too much unannounced",
                                       {.fillerBytes = cap + (1 << 16)},
                                       QRegularExpression(QStringLiteral("was larger than")),
                                       1000});
    return rows;
}

std::vector<LateAnswer> lateAnswers(int statedSeconds, std::vector<int> beginsAtSeconds, int statedMilliseconds)
{
    if (beginsAtSeconds.empty())
        beginsAtSeconds = {statedSeconds / 2, statedSeconds + std::max(1, statedSeconds / 4)};
    const int scale = std::max(1, statedMilliseconds / std::max(1, statedSeconds));
    std::vector<LateAnswer> rows;
    for (const int seconds : beginsAtSeconds) {
        const bool read = seconds < statedSeconds;
        // The fake's stop ends the wait of an answer that never begins.
        const auto delay = read ? std::chrono::milliseconds(qint64(seconds) * scale)
                                : std::chrono::milliseconds(std::chrono::hours(24));
        rows.push_back(
            {read ? "begins at " + std::to_string(seconds) + " s of " + std::to_string(statedSeconds) + " s: read"
                  : "begins only after " + std::to_string(statedSeconds) + " s: stopped",
             delay, read, scale});
    }
    return rows;
}

QByteArray gzipBomb(qint64 inflatedBytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    const QByteArray zeros(qsizetype(1) << 20, '\0');
    QByteArray out;
    QByteArray chunk(qsizetype(1) << 16, Qt::Uninitialized);
    qint64 left = inflatedBytes;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const qint64 piece = std::min<qint64>(left, zeros.size());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = uInt(piece);
        left -= piece;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = uInt(chunk.size());
            status = ::deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(chunk.constData(), chunk.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

} // namespace dw::test
