// Feeds arbitrary text to the description sanitizer, in each of its scopes, and checks what every
// answer must hold: written again it stays the same, and no event attribute, script or disallowed
// address is left in markup a browser reads as such (the answer is read back with the same
// parser a browser uses). A failed check aborts, so that libFuzzer keeps the input.
//
// Input: one byte of switches (bits 0-1: description, page for the preview, page for eBay, pasted
// description; bit 2: the text is Latin-1 rather than UTF-8), then the text.

#include "description/QMDescriptionHTMLSanitizer.h"
#include "description/QMDescriptionHTMLSanitizerForTesting.h"

#include <gumbo.h>

#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using Sanitizer = QMDescriptionHTMLSanitizer;

enum class Scope { Description, PreviewPage, EBayPage, Pasted };

QString sanitize(const QString& text, Scope scope)
{
    switch (scope) {
    case Scope::Description:
        return Sanitizer::sanitizedDescription(text);
    case Scope::Pasted:
        return Sanitizer::sanitizedDescription(text, Sanitizer::Pictures::Drop);
    case Scope::PreviewPage:
        return Sanitizer::sanitizedHTML(text);
    case Scope::EBayPage:
        return Sanitizer::sanitizedHTML(text, Sanitizer::Pictures::Keep, Sanitizer::Destination::EBay);
    }
    return QString();
}

[[noreturn]] void fail(const char* what, const QString& input, const QString& output)
{
    std::fprintf(stderr, "%s\ninput:  %s\noutput: %s\n", what, input.toUtf8().constData(), output.toUtf8().constData());
    std::abort();
}

// The scheme of an address as a browser's address parser reads it: leading blanks and control
// characters dropped, tabs and line breaks inside ignored, an ASCII letter first.
QString scheme(const QString& address)
{
    QString letters;
    for (const QChar c : address) {
        if (c.unicode() <= 0x20 && (letters.isEmpty() || c == u'\t' || c == u'\n' || c == u'\r'))
            continue;
        if (c == u':')
            return letters.toLower();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && (letters.isEmpty() || !other))
            return QString();
        letters += c;
    }
    return QString();
}

void check(const GumboNode* node, Scope scope, const QString& input, const QString& output)
{
    QList<const GumboNode*> pending{node};
    while (!pending.isEmpty()) {
        const GumboNode* current = pending.takeLast();
        if (current->type != GUMBO_NODE_ELEMENT && current->type != GUMBO_NODE_DOCUMENT)
            continue;
        const GumboVector& children =
            current->type == GUMBO_NODE_ELEMENT ? current->v.element.children : current->v.document.children;
        for (unsigned int index = 0; index < children.length; ++index)
            pending.append(static_cast<const GumboNode*>(children.data[index]));
        if (current->type != GUMBO_NODE_ELEMENT)
            continue;
        const GumboElement& element = current->v.element;
        if (element.tag_namespace != GUMBO_NAMESPACE_HTML)
            fail("an element of another namespace", input, output);
        switch (element.tag) {
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_META:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_XMP:
        case GUMBO_TAG_PLAINTEXT:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_TEMPLATE:
            fail("an element that runs, loads a frame or reads its content as text", input, output);
        default:
            break;
        }
        const bool description = scope == Scope::Description || scope == Scope::Pasted;
        if (description && element.tag == GUMBO_TAG_LINK)
            fail("a style sheet link in a description", input, output);
        for (unsigned int index = 0; index < element.attributes.length; ++index) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[index]);
            const QString name = QString::fromUtf8(attribute->name);
            const QString value = QString::fromUtf8(attribute->value);
            if (name.startsWith(QStringLiteral("on")) || name == u"srcdoc" || name == u"formaction")
                fail("an event or frame attribute", input, output);
            const QString addressScheme = scheme(value);
            if ((name == u"href" || name == u"src" || name == u"background" || name == u"cite") &&
                !addressScheme.isEmpty() && addressScheme != u"http" && addressScheme != u"https" &&
                addressScheme != u"mailto" && addressScheme != u"file" && addressScheme != u"qminternal")
                fail("a disallowed address", input, output);
            const bool isAddress = name == u"href" || name == u"src" || name == u"background" || name == u"cite";
            if ((description || scope == Scope::EBayPage) &&
                ((isAddress && addressScheme == u"file") ||
                 (name == u"style" && value.contains(QStringLiteral("file:"), Qt::CaseInsensitive))))
                fail("a local address sent on", input, output);
            // A page command is an address the page follows; the same words in a title or a style
            // (which loads nothing in a description) are text.
            if (description && isAddress && addressScheme == u"qminternal")
                fail("a page command in a description", input, output);
            if (description && name == u"id" &&
                value.trimmed().startsWith(QStringLiteral("qm_htmlediting_"), Qt::CaseInsensitive))
                fail("an editing id in a description", input, output);
            if (name == u"style") {
                const QString style = value.toLower();
                for (const char* token : {"expression(", "javascript:", "vbscript:", "behavior:", "-moz-binding"}) {
                    if (style.contains(QLatin1String(token)))
                        fail("an active style", input, output);
                }
                if (description && style.contains(QLatin1String("url(")))
                    fail("a load from a description's style", input, output);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t switches = data[0];
    const auto scope = Scope(switches & 3);
    const char* text = reinterpret_cast<const char*>(data + 1);
    const QString input =
        (switches & 4) ? QString::fromLatin1(text, qsizetype(size - 1)) : QString::fromUtf8(text, qsizetype(size - 1));
    const QString once = sanitize(input, scope);
    // The description's answers are remembered, each also as a question of its own: the second
    // pass must really be written again.
    QMDescriptionHTMLSanitizerForTesting::forgetRememberedDescriptions();
    const QString twice = sanitize(once, scope);
    if (twice != once)
        fail("written again it changes", input, once + QStringLiteral("\n again: ") + twice);

    const QByteArray utf8 = once.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    if (output) {
        check(output->root, scope, input, once);
        gumbo_destroy_output(&options, output);
    }
    return 0;
}
