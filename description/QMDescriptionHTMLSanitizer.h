#pragma once
// The one gate every description passes on its way in: a document opened, a design merged, a
// paste, an edit in the preview and the description sent to eBay. A description is data, never
// code: what comes back is markup of our own, written anew from what an allowlist lets through,
// never the text it was given.
//
// Kept: text, and the markup a listing's description holds: text formatting (b, i, u, s, font,
// span, headings, sub and sup ...), paragraphs and divisions, lists, tables, pictures (http, https
// or a local file), links (http, https, mailto, the page's own "qminternal" commands, or a
// relative address), horizontal rules, style sheets and inline styles, ids and classes.
// Dropped with everything inside: script, frames, objects, embeds, applets, form fields, SVG and
// MathML, meta, base, title, noscript, template, comments. Dropped, its content kept: any other
// element (a form, a button, an unknown element). Dropped from every element: event handlers and
// every attribute outside the allowlist (srcdoc, formaction, ...), addresses of any other scheme
// (javascript:, vbscript:, data: ...). Dropped from styles: declarations that carry expression(),
// a script or data address, behaviors or bindings.
//
// Text is escaped and every attribute quoted, and no element whose content a browser reads as raw
// text is written except style (whose "<" is escaped for the style sheet), so a browser reads the
// result as the tree that was written: nothing the parser did differently can turn text into
// markup. What a browser would move out of a table (text and elements among its rows: foster
// parenting) is written before the table, where it would land. An element the parser does not
// know is matched by its whole name, as a browser reads it. What comes out goes through again
// unchanged.
//
// Two scopes. The seller's description (sanitizedDescription) is sanitised and closed on its own,
// before a design is laid around it, so that nothing in it (an unclosed textarea, a comment, a
// style element) reaches the design's markup; it is also held to what eBay takes and loads
// nothing of its own: no style sheet link, @import, url() or font in its styles, no file: address,
// none of the editor's ids (qm_htmlediting_...) and no qminternal: command. It is never cut: a
// description longer than eBay takes keeps every character here, and the listing's check refuses
// it with its length (QMItemDescriptionSource::kMaximumEBayDescriptionLength, the whole page's
// bound). The whole page (sanitizedHTML) keeps what a design
// uses; for eBay it loses every file: address (the preview's local picture copies are the
// preview's alone).
//
// Time and memory are linear in the text: a first pass bounds what the parser is given (at most
// kMaximumAttributes attributes per element, kMaximumDepth open elements; beyond it an element is
// unwrapped, its content kept), because the parser is quadratic in both.
//
//     const QString stored = QMDescriptionHTMLSanitizer::sanitizedDescription(fromPage);
//
// Any thread; each call parses on its own (gumbo, the HTML parsing algorithm of browsers; it reads
// nothing but the text). sanitizedDescription remembers its last few answers (under a lock), each
// also as an input of its own (it is a fixed point), so a description is parsed once per change,
// not at every preview refresh or upload, nor again when the text it wrote comes back. The
// document window's preview asks it through QMSanitizerAnswers, which puts its parses off to a
// worker; a test sees that the main thread parsed nothing (QMDescriptionHTMLSanitizerForTesting.h).
// The preview page's script has a copy of the same lists (resources/enciphered/previewJavascript.js);
// a change here is made there too.
//
// Description HTML is data: QMDescriptionHTMLSanitizer (description/) parses it as a browser does
// (gumbo, the HTML parsing algorithm, so misnested markup is repaired as the seller saw it) and
// writes its own markup from an allowlist of elements, attributes, address schemes and style
// declarations; it never hands back its input. It runs wherever description HTML comes in: a
// document opened (on the worker that read its file, QMBDocumentFile::prepareToReadFile, and answered
// from memory in QMBDocumentFile::importContainer, before the listing is observed, so nothing is marked
// edited), the seller's text as the description generator takes it (before a design is laid around
// it), the generator's whole page (design bodies, text blocks and merged fields; the preview and
// the Description the request builder sends both come from it; the preview's parses run on a
// worker, QMSanitizerAnswers), a paste, and every edit the page reports. The page's script has a copy of the same lists for what it inserts itself.

#include <QString>

#include <atomic>
#include <optional>

class QMDescriptionHTMLSanitizer
{
public:
    enum class Pictures {
        Keep,
        // Pasted markup: pictures enter a listing as its own pictures only, and the paste brings
        // its text and inline formatting, never a style sheet, class or id that reaches beyond it.
        Drop,
    };
    enum class Destination {
        Preview, // the preview page: its local picture copies stay
        EBay,    // what is sent: no file: address
    };

    static constexpr int kMaximumAttributes = 32;
    static constexpr int kMaximumDepth = 256;

    // The seller's own description, stored, pasted or laid into a design.
    static QString sanitizedDescription(const QString& html, Pictures pictures = Pictures::Keep);
    // A whole page: a design with the (already sanitised) description inside.
    static QString sanitizedHTML(const QString& html, Pictures pictures = Pictures::Keep,
                                 Destination destination = Destination::Preview);
    // A style attribute's text without its active declarations.
    static QString sanitizedStyle(const QString& style);

    // Of what this sanitizer wrote: whether a buyer may see anything of it, a character that is no
    // space (a no-break space and the zero-width ones are spaces here) or a picture. Style sheets
    // and comments show nothing, nor what an element's own attributes certainly hide
    // (QMDescriptionStyleRules); the style sheets of the description and of `page`, the page laid
    // around it, only take that certainty away. In time linear in the lengths of both.
    static bool showsAnything(const QString& sanitized, const QString& page = QString());
    // What this sanitizer wrote, with the characters of template delimiters ("[", "]", "{", "}")
    // inside its tags written as character references, which read back as the same characters:
    // merged as a template, its commands run in its text only, never in a tag's attribute.
    static QString withTemplateDelimitersOnlyInText(const QString& sanitized);

    // The answer sanitizedDescription remembers for the text, without parsing it.
    static std::optional<QString> rememberedDescription(const QString& html, Pictures pictures = Pictures::Keep);

private:
    friend class QMDescriptionHTMLSanitizerForTesting;
    static std::atomic<quint64> s_descriptionsParsed;
};
