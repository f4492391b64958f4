#pragma once
// The base of views that draw with OpenGL: it chooses a surface format that the machine can give
// (a preferred one with multisampling, else a plain one) and turns pictures into textures of one
// fixed size.
//
// The format is chosen once per process by trying each candidate on a context of its own
// (defaultPixelFormat()). A renderer without shader support is marked as wanting the software
// renderer; on Linux that renderer is Mesa's, which the environment selects when the process
// starts, so such a process cannot switch: views that need shaders check canDrawWithShaders()
// and show something plain instead. Without any context, isAvailable() is false.
//
// Pictures become textures in two steps: preparedImageRepForImage() scales the picture into a
// bitmap of the texture size (any thread), textureFromImage() uploads a bitmap into the current
// context (the view's thread).
//
//     const QImage bitmap = QMAbstractOpenGLView::preparedImageRepForImage(picture, {256, 256});
//     view->makeCurrent();
//     view->textureFromImage(bitmap, textureID, width, height);
//
// A view draws into a framebuffer of a context of its own and paints the frame as a picture, so
// the window around it stays an ordinary one: a window with an OpenGL child would be put together
// through OpenGL at every repaint of any of its widgets, which is costly where OpenGL draws on the
// processor. The context shares objects with the process's other contexts (when they share), is
// made when the view is first painted and lasts as long as the view, whatever window holds it.
// Subclasses draw as on an OpenGL widget: initializeGL() once, paintGL() for each frame, with
// the context current and the view's framebuffer bound; update() asks for a frame.
//
// Main thread, apart from the functions marked otherwise.

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QSurfaceFormat>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

struct QMPixelFormat
{
    QSurfaceFormat format;
    // The renderer lacks shader support.
    bool softwareRendering = false;
    // Some context could be made.
    bool available = false;
    // The renderer draws on the processor (no graphics hardware that the display lets us use).
    bool drawsOnProcessor = false;

    bool canDrawWithShaders() const { return available && !softwareRendering; }
};

class QMAbstractOpenGLView : public QWidget
{
    Q_OBJECT

public:
    // What a context made with a format offers.
    struct ProbedContext
    {
        QSet<QByteArray> extensions;
        // Its renderer draws on the processor, where each extra sample costs as much as a pixel.
        bool rasterizesOnProcessor = false;
    };
    // Tries a format: what a context made with it offers, or nothing when no context could be made.
    using FormatProbe = std::function<std::optional<ProbedContext>(const QSurfaceFormat&)>;

    explicit QMAbstractOpenGLView(const QMPixelFormat& pixelFormat, QWidget* parent = nullptr);
    ~QMAbstractOpenGLView() override;

    // The view's context: null until the view is first painted (or grabbed).
    QOpenGLContext* context() const { return m_context.get(); }
    // The context and its framebuffer are made.
    bool isValid() const;
    QSurfaceFormat format() const { return m_format; }
    // Makes the context current with the view's framebuffer bound; nothing before the context is
    // made.
    void makeCurrent();
    void doneCurrent();
    // A frame drawn now, as a picture of the view's size in device pixels; null where no context
    // can be made.
    QImage grabFramebuffer();

    // The preferred format (double buffer, depth 16, two samples; no multisampling where the
    // renderer draws on the processor), else the fallback (double buffer, depth 16, 24-bit
    // colour); marked for software rendering unless the context names
    // the four shader extensions; the default format when the chosen one gives no context.
    // Made once per process with the machine's OpenGL.
    static QMPixelFormat defaultPixelFormat();
    // That choice where it is made already, without waiting for one under way.
    static std::optional<QMPixelFormat> defaultPixelFormatIfChosen();
    // Makes that choice ahead of the first view: at once from the context the program's windows
    // share, where there is one; else its surfaces made here and its contexts (a fifth of a second
    // under software rendering) on a worker, so that the first view, made later, finds it done or
    // waits for it. Nothing where no view could draw. GUI thread.
    static void chooseDefaultPixelFormatAhead();
    static QMPixelFormat choosePixelFormat(const FormatProbe& probe);
    // For tests: the next defaultPixelFormat() chooses again.
    static void resetDefaultPixelFormat();

    // Diagnostic texts of a format and of a context (the user default "logOpenGLFormats").
    static QString formatInfo(const QSurfaceFormat& format);
    static QString contextInfo(const QOpenGLContext* context);

    QSize textureSize() const { return m_textureSize; }
    void setTextureSize(const QSize& size) { m_textureSize = size; }

    // The scale that fits a picture into the texture, and the horizontal shift that centres it.
    static double textureScale(const QSizeF& picture, const QSizeF& texture);
    static double textureShift(const QSizeF& picture, const QSizeF& texture);
    // A bitmap of the texture size (RGBA, 8 bits a sample, transparent) with the picture scaled by
    // textureScale(), centred across and standing on the bottom edge. Null for a null picture (and
    // a console line). Any thread.
    static QImage preparedImageRepForImage(const QImage& picture, const QSize& textureSize);
    // The largest power of two not above `size` (1 for sizes up to 1).
    static int largestPowerOfTwoNotAbove(int size);
    static QSize textureSizeForBitmap(const QSize& bitmap);

    // Uploads the bitmap (RGBA or RGB, 8 bits a sample) into the current context as a texture of
    // textureSizeForBitmap(), its top-left part; makes a texture name when `textureID` is 0. A bitmap
    // of another format sets `textureID` to 0 and uploads nothing.
    void textureFromImage(const QImage& bitmap, unsigned int& textureID, int& width, int& height);

protected:
    // With the context current, once, before the first frame.
    virtual void initializeGL() {}
    // One frame, into the view's framebuffer (bound, of the view's size in device pixels).
    virtual void paintGL() {}
    void paintEvent(QPaintEvent* event) override;

private:
    // The choice from what the shared context offers; nothing where there is none to read.
    static std::optional<QMPixelFormat> chooseFromSharedContext();

    // Makes the context (once) and a framebuffer of the view's present size; false where OpenGL
    // gives neither.
    bool prepareFrame();
    // Draws a frame and reads it back; null where there is no frame to draw into.
    QImage drawnFrame();

    QSurfaceFormat m_format;
    QSize m_textureSize{256, 256};
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOpenGLFramebufferObject> m_frame;
    // Making a context failed once: the view paints black from then on, without trying again.
    bool m_contextFailed = false;
    bool m_initialized = false;
};
