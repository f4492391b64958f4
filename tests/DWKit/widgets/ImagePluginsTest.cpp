// The toolkit's picture format plugins, loaded by a worker at start so that the first window finds
// them loaded.
#include "platform/widgets/ApplicationImage.h"

#include <QFile>
#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

TEST(ImagePlugins, AWorkerLoadsThePictureFormatPlugins)
{
    // In a process of its own, where nothing has read a picture yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const auto mapped = [] {
                QFile maps(QStringLiteral("/proc/self/maps"));
                return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("imageformats/libqjpeg");
            };
            if (mapped())
                ::_exit(2);
            std::thread worker(dw::loadImagePluginsAhead);
            worker.join();
            ::_exit(mapped() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
