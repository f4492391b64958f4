/*
 * Prepares texture bitmaps from picture sources on a thread of its own, handing each to the
 * delivery callback on that thread; the caller posts them on. setPreferredRange() can point a
 * running load at indices to prepare first, and each index is prepared at most once. start() and
 * the destructor stop any run under way by setting m_shouldExit and joining.
 */
#include "description/DesignChooser/QMFlowTextureLoader.h"

#include "description/DesignChooser/QMAbstractOpenGLView.h"
#include "platform/core/BackgroundWork.h"

#include <vector>

QMFlowTextureLoader::~QMFlowTextureLoader()
{
    stop();
}

void QMFlowTextureLoader::start(QList<QMFlowPictureSource> sources, QSize textureSize, Delivery deliver)
{
    // Any earlier run is joined first, so one thread at most works at a time.
    stop();
    m_running = true;
    m_thread = std::thread([this, sources = std::move(sources), textureSize, deliver = std::move(deliver)]() mutable {
        // A picture that breaks the loader stops it, not the program.
        (void)dw::runCatching("Loading the design pictures failed",
                              [&] { run(std::move(sources), textureSize, std::move(deliver)); });
        // Also reached when run() threw, so isRunning() cannot stay true.
        m_running = false;
    });
}

void QMFlowTextureLoader::stop()
{
    // The flag is checked between pictures, so stop() waits for the picture in progress.
    m_shouldExit = true;
    if (m_thread.joinable())
        m_thread.join();
    m_shouldExit = false;
}

void QMFlowTextureLoader::setPreferredRange(qsizetype first, qsizetype last)
{
    // Last is written before first: run() takes first and then reads last, so a newly taken first
    // comes with its matching last.
    m_preferredLast = last;
    m_preferredFirst = first;
}

void QMFlowTextureLoader::run(QList<QMFlowPictureSource> sources, QSize textureSize, Delivery deliver)
{
    std::vector<bool> done(size_t(sources.size()), false);
    const auto load = [&](qsizetype index) {
        // Indices outside the list, or already prepared, are skipped, so a range reaching past the
        // end does no harm.
        if (index < 0 || index >= sources.size() || done[size_t(index)])
            return;
        done[size_t(index)] = true;
        const QImage bitmap = QMAbstractOpenGLView::preparedImageRepForImage(sources.at(index).picture(), textureSize);
        // A null bitmap is not delivered, and that index keeps its placeholder.
        if (!bitmap.isNull())
            deliver(index, bitmap);
    };
    for (qsizetype i = 0; i < sources.size() && !m_shouldExit; ++i) {
        // Example: with a preferred range of 4 to 6, i = 0 loads 4, 5, 6 and then 0; the range is
        // then taken, so i = 1 loads only 1, and i = 4 finds 4 done.
        const qsizetype first = m_preferredFirst.exchange(-1);
        const qsizetype last = m_preferredLast;
        if (first >= 0) {
            for (qsizetype j = first; j <= last && !m_shouldExit; ++j)
                load(j);
        }
        if (!m_shouldExit)
            load(i);
    }
    m_running = false;
}
