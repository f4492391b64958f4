// The picture benchmark's own program: makes one upload copy or one thumbnail of a picture with
// the application's transformer and removes it again, so that the whole of our path, process start
// included, can be timed as vipsthumbnail is timed.
//
//     operations_bench_picture_copy upload|thumbnail PICTURE [TIMES]
//
// TIMES copies are made one after the other (one by default), as a listing's pictures are. The
// allocator is set up as the program sets it up (a glibc.malloc tunable leaves it as glibc has it).
// Exit status 0 when the copy was made, 1 when it was not, 2 on wrong usage.
#include "Operations/QMEbayImageTransformer.h"
#include "platform/core/AllocatorTuning.h"

#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    dw::tuneAllocatorForPictures();
    if ((argc != 3 && argc != 4) || (std::strcmp(argv[1], "upload") != 0 && std::strcmp(argv[1], "thumbnail") != 0))
        return 2;
    const int times = argc == 4 ? std::atoi(argv[3]) : 1;
    if (times < 1)
        return 2;
    const QString source = QFile::decodeName(argv[2]);
    QMEbayImageTransformer transformer;
    for (int time = 0; time < times; ++time) {
        const QString copy = std::strcmp(argv[1], "upload") == 0
                                 ? transformer.pathToEPSImageFromImageAtPath(source, QStringLiteral("Camera"))
                                 : transformer.generateAndBackupThumbnailFromFullSizeImageAtPath(source);
        if (copy.isNull() || !QFileInfo::exists(copy))
            return 1;
        QFile::remove(copy);
    }
    return 0;
}
