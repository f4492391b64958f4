#include "description/DesignChooser/QMAbstractOpenGLView.h"

#include "DWKit/QMLog.h"

#include "platform/core/BackgroundWork.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

QSurfaceFormat preferredFormat()
{
    QSurfaceFormat format;
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setDepthBufferSize(16);
    format.setSamples(2);
    return format;
}

QSurfaceFormat fallbackFormat()
{
    QSurfaceFormat format;
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setDepthBufferSize(16);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    return format;
}

std::mutex s_formatLock;
std::optional<QMPixelFormat> s_defaultFormat;
// The choice under way on a worker (chooseDefaultPixelFormatAhead).
std::optional<std::shared_future<QMPixelFormat>> s_choosing;

// Whether this platform has surfaces for an OpenGL view at all; see probeMachine().
bool platformCanDraw()
{
    if (!QGuiApplication::instance())
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Mesa's renderers that rasterize on the processor name themselves so.
bool rendererDrawsOnProcessor(const QByteArray& renderer)
{
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (renderer.contains(name))
            return true;
    }
    return false;
}

// What `context`, current in the calling thread, offers.
QMAbstractOpenGLView::ProbedContext describeCurrent(QOpenGLContext& context)
{
    QMAbstractOpenGLView::ProbedContext probed;
    QSet<QByteArray>& extensions = probed.extensions;
    extensions = context.extensions();
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    probed.rasterizesOnProcessor = renderer && rendererDrawsOnProcessor(QByteArray(renderer));
    const QSurfaceFormat made = context.format();
    if (context.isOpenGLES() ? made.majorVersion() >= 2 : made.version() >= qMakePair(2, 0)) {
        for (const char* name :
             {"GL_ARB_shader_objects", "GL_ARB_shading_language_100", "GL_ARB_vertex_shader", "GL_ARB_fragment_shader"})
            extensions.insert(name);
    }
    return probed;
}

// What a context made with `format` on `surface` offers, in the calling thread.
std::optional<QMAbstractOpenGLView::ProbedContext> probeSurface(QOffscreenSurface& surface,
                                                                const QSurfaceFormat& format)
{
    if (!surface.isValid())
        return std::nullopt;
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create() || !context.makeCurrent(&surface))
        return std::nullopt;
    const QMAbstractOpenGLView::ProbedContext probed = describeCurrent(context);
    context.doneCurrent();
    return probed;
}

// What the context that the program's windows share offers (made with the application, for the
// web engine), read on the GUI thread in a few milliseconds. A context of the choice's own costs a
// software renderer a sixth of a second of making, during which the web engine's own start, which
// makes its context beside it, is held up too; the views' contexts share this one's driver and
// display, and take the format only for their own framebuffers, which any context can make.
std::optional<QMAbstractOpenGLView::ProbedContext> probeSharedContext()
{
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (!shared || !shared->isValid() || !platformCanDraw() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return std::nullopt;
    QOffscreenSurface surface;
    surface.setFormat(shared->format());
    surface.create();
    if (!surface.isValid())
        return std::nullopt;
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous ? previous->surface() : nullptr;
    std::optional<QMAbstractOpenGLView::ProbedContext> probed;
    if (shared->makeCurrent(&surface)) {
        probed = describeCurrent(*shared);
        shared->doneCurrent();
    }
    if (previous && previousSurface)
        previous->makeCurrent(previousSurface);
    return probed;
}

// The machine's OpenGL: a context of its own on an offscreen surface. Shaders that are part of the
// context's version count as if their extensions were named, since a core or ES context does not
// name them.
std::optional<QMAbstractOpenGLView::ProbedContext> probeMachine(const QSurfaceFormat& format)
{
    // These platforms draw widgets into images only: a context may be had (through the display
    // the process happens to have), but there is no surface for an OpenGL view.
    if (!platformCanDraw())
        return std::nullopt;
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    return probeSurface(surface, format);
}

QString line(const QString& name, int width, const QString& value)
{
    return QStringLiteral("  ") + name.leftJustified(width, QLatin1Char(' ')) + value + QLatin1Char('\n');
}

} // namespace

QMAbstractOpenGLView::QMAbstractOpenGLView(const QMPixelFormat& pixelFormat, QWidget* parent)
    : QWidget(parent), m_format(pixelFormat.format)
{
    // Every frame covers the whole view.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

QMAbstractOpenGLView::~QMAbstractOpenGLView()
{
    if (m_context && m_frame) {
        m_context->makeCurrent(m_surface.get());
        m_frame.reset();
        m_context->doneCurrent();
    }
    // The context goes before its surface, as a context may need its surface to end.
    m_context.reset();
    m_surface.reset();
}

bool QMAbstractOpenGLView::isValid() const
{
    return m_context && m_initialized;
}

void QMAbstractOpenGLView::makeCurrent()
{
    if (!m_context || !m_context->makeCurrent(m_surface.get()))
        return;
    if (m_frame)
        m_frame->bind();
}

void QMAbstractOpenGLView::doneCurrent()
{
    if (m_context && QOpenGLContext::currentContext() == m_context.get())
        m_context->doneCurrent();
}

bool QMAbstractOpenGLView::prepareFrame()
{
    if (m_contextFailed)
        return false;
    if (!m_context) {
        m_surface = std::make_unique<QOffscreenSurface>();
        m_surface->setFormat(m_format);
        m_surface->create();
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(m_format);
        // Where the program's contexts share their objects (beside a web view they must), so does
        // the view's: textures and programs made in the process's share group serve it too.
        if (QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
            context->setShareContext(QOpenGLContext::globalShareContext());
        if (!m_surface->isValid() || !context->create() || !context->makeCurrent(m_surface.get())) {
            QMLog("OpenGL: no context for the view %@", objectName());
            m_contextFailed = true;
            m_surface.reset();
            return false;
        }
        m_context = std::move(context);
    } else if (!m_context->makeCurrent(m_surface.get())) {
        return false;
    }
    const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize().expandedTo(QSize(1, 1));
    if (!m_frame || m_frame->size() != pixels) {
        m_frame.reset();
        QOpenGLFramebufferObjectFormat frameFormat;
        frameFormat.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        frameFormat.setSamples(std::max(0, m_format.samples()));
        auto frame = std::make_unique<QOpenGLFramebufferObject>(pixels, frameFormat);
        if (!frame->isValid()) {
            QMLog("OpenGL: no framebuffer of %ldx%ld for the view", qint64(pixels.width()), qint64(pixels.height()));
            m_context->doneCurrent();
            return false;
        }
        m_frame = std::move(frame);
    }
    m_frame->bind();
    if (!m_initialized) {
        m_initialized = true;
        initializeGL();
        // initializeGL() may have left another framebuffer bound.
        m_frame->bind();
    }
    return true;
}

QImage QMAbstractOpenGLView::drawnFrame()
{
    if (!prepareFrame())
        return {};
    m_context->functions()->glViewport(0, 0, m_frame->width(), m_frame->height());
    paintGL();
    // Read back as the frame holds it: what a window shows of an OpenGL child ignores its alpha.
    QImage frame = m_frame->toImage(true);
    doneCurrent();
    if (frame.format() == QImage::Format_RGBA8888_Premultiplied || frame.format() == QImage::Format_RGBA8888)
        frame.reinterpretAsFormat(QImage::Format_RGBX8888);
    else if (frame.format() == QImage::Format_ARGB32_Premultiplied || frame.format() == QImage::Format_ARGB32)
        frame.reinterpretAsFormat(QImage::Format_RGB32);
    return frame;
}

QImage QMAbstractOpenGLView::grabFramebuffer()
{
    return drawnFrame();
}

void QMAbstractOpenGLView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QImage frame = drawnFrame();
    if (frame.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    frame.setDevicePixelRatio(devicePixelRatioF());
    painter.drawImage(QPoint(0, 0), frame);
}

QMPixelFormat QMAbstractOpenGLView::choosePixelFormat(const FormatProbe& probe)
{
    QMPixelFormat choice;
    choice.format = preferredFormat();
    std::optional<ProbedContext> probed = probe(choice.format);
    if (!probed) {
        QMLog("OpenGL: fall back format");
        choice.format = fallbackFormat();
        probed = probe(choice.format);
    } else {
        QMLogDebug("OpenGL: using the given format");
        // Multisampling on the processor doubles the cost of every frame (the first one's
        // included, which the window waits for) for edges the covers barely have.
        if (probed->rasterizesOnProcessor)
            choice.format.setSamples(0);
    }
    choice.drawsOnProcessor = probed && probed->rasterizesOnProcessor;
    const QSet<QByteArray>* extensions = probed ? &probed->extensions : nullptr;
    bool hasShaders = extensions != nullptr;
    if (extensions) {
        for (const char* name : {"GL_ARB_shader_objects", "GL_ARB_shading_language_100", "GL_ARB_vertex_shader",
                                 "GL_ARB_fragment_shader"}) {
            if (!extensions->contains(name)) {
                hasShaders = false;
                break;
            }
        }
    }
    if (!hasShaders) {
        QMLog("OpenGL: using software rendering");
        choice.softwareRendering = true;
    }
    choice.available = probed.has_value();
    if (!choice.available) {
        QMLogDebug("OpenGL: using defaultPixelFormat");
        choice.format = QSurfaceFormat::defaultFormat();
        choice.available = probe(choice.format).has_value();
    }
    return choice;
}

QMPixelFormat QMAbstractOpenGLView::defaultPixelFormat()
{
    std::shared_future<QMPixelFormat> choosing;
    {
        std::lock_guard lock(s_formatLock);
        if (s_defaultFormat)
            return *s_defaultFormat;
        if (s_choosing)
            choosing = *s_choosing;
    }
    // The worker's choice, waited for, or one made here.
    std::optional<QMPixelFormat> chosen;
    if (choosing.valid())
        chosen = choosing.get();
    else
        chosen = chooseFromSharedContext();
    if (!chosen)
        chosen = choosePixelFormat(probeMachine);
    std::lock_guard lock(s_formatLock);
    if (!s_defaultFormat)
        s_defaultFormat = *chosen;
    return *s_defaultFormat;
}

std::optional<QMPixelFormat> QMAbstractOpenGLView::defaultPixelFormatIfChosen()
{
    std::lock_guard lock(s_formatLock);
    return s_defaultFormat;
}

std::optional<QMPixelFormat> QMAbstractOpenGLView::chooseFromSharedContext()
{
    const std::optional<ProbedContext> shared = probeSharedContext();
    if (!shared)
        return std::nullopt;
    return choosePixelFormat([&shared](const QSurfaceFormat&) { return std::optional<ProbedContext>(shared); });
}

void QMAbstractOpenGLView::chooseDefaultPixelFormatAhead()
{
    {
        std::lock_guard lock(s_formatLock);
        if (s_defaultFormat || s_choosing)
            return;
    }
    if (!platformCanDraw())
        return;
    if (const std::optional<QMPixelFormat> chosen = chooseFromSharedContext()) {
        std::lock_guard lock(s_formatLock);
        if (!s_defaultFormat)
            s_defaultFormat = *chosen;
        return;
    }
    // A surface for each format the choice may try, made here: on some platforms a surface is a
    // window, which only the GUI thread may make. They go on the GUI thread too, once the worker
    // is done with them (or with the program, when it quits first).
    using Surfaces = std::vector<std::pair<QSurfaceFormat, std::unique_ptr<QOffscreenSurface>>>;
    auto surfaces = std::make_shared<Surfaces>();
    for (const QSurfaceFormat& format : {preferredFormat(), fallbackFormat(), QSurfaceFormat::defaultFormat()}) {
        auto surface = std::make_unique<QOffscreenSurface>();
        surface->setFormat(format);
        surface->create();
        surfaces->emplace_back(format, std::move(surface));
    }
    auto promise = std::make_shared<std::promise<QMPixelFormat>>();
    {
        std::lock_guard lock(s_formatLock);
        s_choosing = promise->get_future().share();
    }
    const Surfaces* probed = surfaces.get();
    dw::runInBackground(
        QCoreApplication::instance(),
        [probed, promise] {
            promise->set_value(choosePixelFormat([probed](const QSurfaceFormat& format) {
                for (const auto& [made, surface] : *probed) {
                    if (made == format)
                        return probeSurface(*surface, format);
                }
                return std::optional<ProbedContext>();
            }));
        },
        [surfaces]() mutable { surfaces.reset(); });
}

void QMAbstractOpenGLView::resetDefaultPixelFormat()
{
    std::shared_future<QMPixelFormat> choosing;
    {
        std::lock_guard lock(s_formatLock);
        if (s_choosing)
            choosing = *s_choosing;
    }
    // A choice under way ends first; the next defaultPixelFormat() then chooses anew.
    if (choosing.valid())
        choosing.wait();
    std::lock_guard lock(s_formatLock);
    s_defaultFormat.reset();
    s_choosing.reset();
}

QString QMAbstractOpenGLView::formatInfo(const QSurfaceFormat& format)
{
    QString text = QStringLiteral("GL pixel format:\n");
    const auto number = [](qint64 value) { return QString::number(value); };
    text += line(QStringLiteral("Renderable"), 15,
                 format.renderableType() == QSurfaceFormat::OpenGLES ? QStringLiteral("OpenGL ES")
                                                                     : QStringLiteral("OpenGL"));
    text += line(QStringLiteral("Version"), 15,
                 QStringLiteral("%1.%2").arg(format.majorVersion()).arg(format.minorVersion()));
    text += line(QStringLiteral("ColorSize"), 15,
                 number(format.redBufferSize() + format.greenBufferSize() + format.blueBufferSize()));
    text += line(QStringLiteral("AlphaSize"), 15, number(format.alphaBufferSize()));
    text += line(QStringLiteral("DepthSize"), 15, number(format.depthBufferSize()));
    text += line(QStringLiteral("StencilSize"), 15, number(format.stencilBufferSize()));
    text += line(QStringLiteral("Samples"), 15, number(format.samples()));
    text += line(QStringLiteral("Stereo"), 15, number(format.stereo() ? 1 : 0));
    text +=
        line(QStringLiteral("DoubleBuffer"), 15, number(format.swapBehavior() == QSurfaceFormat::DoubleBuffer ? 1 : 0));
    return text;
}

QString QMAbstractOpenGLView::contextInfo(const QOpenGLContext* context)
{
    QString text = QStringLiteral("GL Context Parameters:\n");
    if (!context)
        return text;
    text += line(QStringLiteral("SwapInterval"), 20, QString::number(context->format().swapInterval()));
    if (auto* functions = context->functions(); functions && QOpenGLContext::currentContext() == context) {
        const auto string = [functions](GLenum name) {
            const auto* value = reinterpret_cast<const char*>(functions->glGetString(name));
            return value ? QString::fromLatin1(value) : QString();
        };
        text += line(QStringLiteral("Vendor"), 20, string(GL_VENDOR));
        text += line(QStringLiteral("Renderer"), 20, string(GL_RENDERER));
        text += line(QStringLiteral("Version"), 20, string(GL_VERSION));
    }
    return text;
}

double QMAbstractOpenGLView::textureScale(const QSizeF& picture, const QSizeF& texture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return 0;
    return std::min(texture.width() / picture.width(), texture.height() / picture.height());
}

double QMAbstractOpenGLView::textureShift(const QSizeF& picture, const QSizeF& texture)
{
    return (texture.width() - picture.width() * textureScale(picture, texture)) * 0.5;
}

QImage QMAbstractOpenGLView::preparedImageRepForImage(const QImage& picture, const QSize& textureSize)
{
    if (picture.isNull() || textureSize.isEmpty()) {
        QMLog("image not valid in preparedImageRepForImage:");
        return {};
    }
    const double scale = textureScale(picture.size(), textureSize);
    const QSizeF resized(picture.width() * scale, picture.height() * scale);
    const double shift = textureShift(picture.size(), textureSize);
    QImage bitmap(textureSize, QImage::Format_RGBA8888);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawn at its scaled size, on the bottom edge: the picture stands on its reflection.
    painter.drawImage(QRectF(QPointF(shift, textureSize.height() - resized.height()), resized), picture);
    painter.end();
    return bitmap;
}

int QMAbstractOpenGLView::largestPowerOfTwoNotAbove(int size)
{
    int power = 1;
    while (power <= size / 2)
        power *= 2;
    return power;
}

QSize QMAbstractOpenGLView::textureSizeForBitmap(const QSize& bitmap)
{
    return {largestPowerOfTwoNotAbove(bitmap.width()), largestPowerOfTwoNotAbove(bitmap.height())};
}

void QMAbstractOpenGLView::textureFromImage(const QImage& bitmap, unsigned int& textureID, int& width, int& height)
{
    const bool alpha = bitmap.format() == QImage::Format_RGBA8888;
    if (bitmap.isNull() || (!alpha && bitmap.format() != QImage::Format_RGB888)) {
        textureID = 0;
        return;
    }
    const QSize size = textureSizeForBitmap(bitmap.size());
    width = size.width();
    height = size.height();
    // The top-left part of a bitmap that is not a power of two on each side; copied rather than
    // read with a row length, which OpenGL ES lacks.
    const QImage upload = size == bitmap.size() ? bitmap : bitmap.copy(QRect(QPoint(0, 0), size));
    QOpenGLFunctions* gl = context()->functions();
    if (textureID == 0)
        gl->glGenTextures(1, &textureID);
    gl->glBindTexture(GL_TEXTURE_2D, textureID);
    GLint alignment = 4;
    gl->glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum format = alpha ? GL_RGBA : GL_RGB;
    // Rows are tightly packed only when bytesPerLine matches; QImage pads RGB rows to 4 bytes.
    if (upload.bytesPerLine() == qsizetype(upload.width()) * (alpha ? 4 : 3)) {
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                         upload.constBits());
    } else {
        const QImage packed = upload.convertToFormat(QImage::Format_RGBA8888);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, packed.constBits());
    }
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}
