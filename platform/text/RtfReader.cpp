/*
 * Parses RTF bytes into styled text in one forward scan. read() checks for the "{\rtf" opening and
 * hands the data to Reader, which sends braces, control words, control symbols and text bytes to
 * their handlers. Each group's formatting is a GroupState, pushed on '{' and restored on '}'.
 * Plain bytes are buffered and decoded through ByteDecoder whenever a group, a control word or a
 * special character comes between them, using the code page of the current font or of the
 * document. The font and colour tables fill lists that later text looks up, and TextBuilder gives
 * each paragraph its alignment when the paragraph closes.
 */
#include "platform/text/RtfCodec.h"

#include "platform/core/CocoaNumbers.h"
#include "platform/text/RtfCodec_p.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <iconv.h>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dw::rtf {

using namespace detail;

namespace {

// ---------------------------------------------------------------------------------------------
// Code pages

constexpr int kCodePage1252 = 1252;
constexpr int kCodePageMacRoman = 10000;

QChar fromCp1252(uchar byte)
{
    // Only bytes 0x80 to 0x9F go through the table; every other byte has the same value in
    // Latin-1.
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(kCp1252High[byte - 0x80]);
    return QChar::fromLatin1(char(byte));
}

// The code page of a font table's \fcharset; -1 for "the document's".
int codePageOfCharset(int charset)
{
    // Any charset not listed returns -1, and currentCodePage then falls back to the document's
    // code page.
    switch (charset) {
    case 0: // ANSI
    case 2: // symbol fonts: their bytes are read as Latin text, as the platform does
        return kCodePage1252;
    case 77:
        return kCodePageMacRoman;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 437;
    default:
        return -1;
    }
}

// Turns runs of bytes into text. Code page 1252 is decoded here; the others, mostly multi-byte
// Asian code pages of fonts with such a \fcharset, through iconv. Bytes that a code page does not
// hold become U+FFFD; a code page iconv does not know is read as 1252.
class ByteDecoder
{
public:
    ByteDecoder() = default;
    ByteDecoder(const ByteDecoder&) = delete;
    ByteDecoder& operator=(const ByteDecoder&) = delete;
    ~ByteDecoder()
    {
        for (const auto& [codePage, converter] : m_converters) {
            if (converter != invalid())
                iconv_close(converter);
        }
    }

    QString decode(const QByteArray& bytes, int codePage)
    {
        // Pure ASCII reads the same in every code page handled here, so it takes the direct path
        // and needs no converter.
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
        iconv_t converter = ascii ? invalid() : converterFor(codePage);
        if (converter == invalid()) {
            QString text;
            text.reserve(bytes.size());
            for (char c : bytes)
                text.append(fromCp1252(uchar(c)));
            return text;
        }
        // Resets the converter's shift state, which a cached converter may still carry from its
        // last use.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        QByteArray input = bytes;
        char* in = input.data();
        size_t inLeft = size_t(input.size());
        std::u16string out;
        std::array<char16_t, 256> buffer;
        // E2BIG only means the 256-unit buffer is full: the produced units are copied out and the
        // loop asks again with the input that is left.
        while (inLeft > 0) {
            char* outPtr = reinterpret_cast<char*>(buffer.data());
            size_t outLeft = sizeof(buffer);
            const size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
            const size_t produced = (sizeof(buffer) - outLeft) / sizeof(char16_t);
            for (size_t i = 0; i < produced; ++i)
                out.push_back(qFromLittleEndian(buffer[i]));
            if (result == size_t(-1) && errno != E2BIG) {
                // An invalid or cut-off sequence: one replacement character per bad byte.
                out.push_back(u'\uFFFD');
                ++in;
                --inLeft;
                // The state is reset after a bad byte so the next byte starts a fresh sequence.
                iconv(converter, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return QString::fromStdU16String(out);
    }

private:
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the failure value iconv_open documents
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

    iconv_t converterFor(int codePage)
    {
        // Code page 1252 and the -1 for "the document's" never get a converter, so their bytes
        // take the table path in decode().
        if (codePage == kCodePage1252 || codePage <= 0)
            return invalid();
        const auto found = m_converters.find(codePage);
        if (found != m_converters.end())
            return found->second;
        const std::string name =
            codePage == kCodePageMacRoman ? std::string("MACINTOSH") : "CP" + std::to_string(codePage);
        iconv_t converter = iconv_open("UTF-16LE", name.c_str());
        // A failed iconv_open is cached too, as the invalid value, so an unknown code page is not
        // looked up again and is read as 1252.
        m_converters.emplace(codePage, converter);
        return converter;
    }

    std::map<int, iconv_t> m_converters;
};

// ---------------------------------------------------------------------------------------------
// Reading
// Control words are at most 32 letters; parameters at most 10 digits.
constexpr int kMaxWordLength = 32;
constexpr int kMaxParameterDigits = 10;

enum class Destination { Text, FontTable, ColorTable, ExpandedColorTable, Skip };

struct GroupState
{
    Destination destination = Destination::Text;
    int font = -1; // -1: the document's default font
    int halfPoints = kDefaultHalfPoints;
    bool bold = false;
    bool italic = false;
    int underline = kLineStyleNone;
    int strikethrough = kLineStyleNone;
    int color = 0;
    TextAlignment alignment = TextAlignment::Natural;
    int unicodeSkip = 1;
};

struct FontEntry
{
    TextFont face;
    // -1 means the font has no \fcharset of its own and its bytes use the document's code page.
    int codePage = -1;
};

// Destinations whose contents are not text of the document.
bool isSkippedDestination(const QByteArray& word)
{
    static const std::array<const char*, 30> kSkipped = {
        "stylesheet",        "info",      "pict",        "object",    "header",   "headerl",   "headerr",
        "headerf",           "footer",    "footerl",     "footerr",   "footerf",  "footnote",  "listtable",
        "listoverridetable", "revtbl",    "rsidtbl",     "generator", "xmlnstbl", "themedata", "colorschememapping",
        "latentstyles",      "datastore", "NeXTGraphic", "fldinst",   "filetbl",  "pgdsctbl",  "mmathPr",
        "bkmkstart",         "bkmkend",
    };
    // A linear comparison of the whole word. A word not in the list falls through to the other
    // handlers in controlWord.
    return std::any_of(kSkipped.begin(), kSkipped.end(), [&](const char* name) { return word == name; });
}

// Collects the text of the paragraph being read: a paragraph's alignment is the one in force at
// its end, so runs get their alignment only when the paragraph closes.
class TextBuilder
{
public:
    void add(const QString& text, const TextAttributes& attributes)
    {
        if (text.isEmpty())
            return;
        // Neighbouring text with equal attributes is merged into one piece. Alignment is not part
        // of the comparison yet, because it is only set when the paragraph closes.
        if (!m_pieces.empty() && m_pieces.back().second == attributes)
            m_pieces.back().first += text;
        else
            m_pieces.emplace_back(text, attributes);
    }

    void closeParagraph(TextAlignment alignment)
    {
        for (auto& [text, attributes] : m_pieces) {
            // Every piece of the paragraph gets the alignment in force at its end, so a \qc placed
            // just before \par centres the whole paragraph.
            attributes.alignment = alignment;
            m_result.append(text, attributes);
        }
        m_pieces.clear();
    }

    StyledText take() { return std::move(m_result); }

private:
    std::vector<std::pair<QString, TextAttributes>> m_pieces;
    StyledText m_result;
};

class Reader
{
public:
    explicit Reader(const QByteArray& data) : m_data(data) {}

    StyledText read(qsizetype start)
    {
        m_pos = start;
        // m_done ends the scan early: at the end of the outermost group, at the depth limit, or at
        // a backslash that is the last byte.
        while (m_pos < m_data.size() && !m_done) {
            const char c = m_data[m_pos];
            if (c == '{') {
                ++m_pos;
                openGroup();
            } else if (c == '}') {
                ++m_pos;
                closeGroup();
            } else if (c == '\\') {
                ++m_pos;
                readControl();
            } else {
                ++m_pos;
                // Raw line breaks are layout only; RTF marks paragraphs with \par or an escaped
                // line break.
                if (c != '\r' && c != '\n')
                    textByte(uchar(c));
            }
        }
        // Data that ends before the outermost '}' still gets its buffered bytes decoded and its
        // last paragraph closed.
        if (!m_closed) {
            flushBytes();
            m_builder.closeParagraph(m_state.alignment);
        }
        return m_builder.take();
    }

private:
    void openGroup()
    {
        // Bytes read before the brace are decoded under the font that was in force for them.
        flushBytes();
        m_fallbackToSkip = 0;
        if (m_stack.size() >= size_t(kMaxGroupDepth)) {
            // Deeper nesting stops the whole read; the text gathered so far is still returned.
            m_done = true;
            return;
        }
        m_stack.push_back(m_state);
    }

    void closeGroup()
    {
        flushBytes();
        m_fallbackToSkip = 0;
        m_ignorableNext = false;
        // A table entry not ended by ';' is committed when its group closes, so the last font or
        // colour is not lost.
        if (m_state.destination == Destination::FontTable)
            commitFont();
        else if (m_state.destination == Destination::ColorTable ||
                 m_state.destination == Destination::ExpandedColorTable)
            commitColorIfStarted();
        // The '{' of "{\rtf" pushed the first entry, so a stack of one or none means the
        // document's own group is closing.
        if (m_stack.size() <= 1) {
            // The document's own group ends: what follows it is not part of the document.
            m_builder.closeParagraph(m_state.alignment);
            m_closed = true;
            m_done = true;
            return;
        }
        m_state = m_stack.back();
        m_stack.pop_back();
    }

    void readControl()
    {
        if (m_pos >= m_data.size()) {
            m_done = true;
            return;
        }
        const char c = m_data[m_pos];
        if (isLetter(c)) {
            QByteArray word;
            while (m_pos < m_data.size() && isLetter(m_data[m_pos])) {
                // Letters beyond the length limit are still consumed, so the word ends where the
                // letters end; they are just not kept.
                if (word.size() <= kMaxWordLength)
                    word.append(m_data[m_pos]);
                ++m_pos;
            }
            std::optional<int> parameter = readParameter();
            // A single space after a control word only delimits it and is not text.
            if (m_pos < m_data.size() && m_data[m_pos] == ' ')
                ++m_pos;
            controlWord(word, parameter);
        } else {
            ++m_pos;
            controlSymbol(c);
        }
    }

    std::optional<int> readParameter()
    {
        bool negative = false;
        // A '-' counts as a sign only when a digit follows it; otherwise there is no parameter and
        // the '-' is read as text.
        if (m_pos + 1 < m_data.size() && m_data[m_pos] == '-' && isDigit(m_data[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        if (m_pos >= m_data.size() || !isDigit(m_data[m_pos]))
            return std::nullopt;
        qint64 value = 0;
        int digits = 0;
        while (m_pos < m_data.size() && isDigit(m_data[m_pos])) {
            // Digits past the limit are consumed but ignored. "\fs99999999999" keeps ten digits,
            // 9999999999, which the clamp below reduces to the largest int.
            if (digits++ < kMaxParameterDigits)
                value = value * 10 + (m_data[m_pos] - '0');
            ++m_pos;
        }
        value = negative ? -value : value;
        return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }

    void controlSymbol(char c)
    {
        // "\*" must survive until the control word it marks, so only other symbols clear the mark.
        if (c != '*')
            m_ignorableNext = false;
        if (c == '\'') {
            const int byte = readHexByte();
            // m_pos has not moved, so the characters after \' are read again as ordinary input.
            if (byte < 0)
                return; // not an escape after all; what follows reads as it stands
            if (consumeFallback())
                return;
            pendingByte(uchar(byte));
            return;
        }
        if (c == '\\' || c == '{' || c == '}') {
            // Escaped braces and backslashes are literal text bytes, buffered with the bytes
            // around them.
            if (!consumeFallback())
                pendingByte(uchar(c));
            return;
        }
        if (consumeFallback())
            return;
        switch (c) {
        case '*':
            flushBytes();
            m_ignorableNext = true;
            break;
        case '\n':
        case '\r':
            paragraph();
            break;
        case '~':
            character(u'\u00A0');
            break;
        case '-':
            character(u'\u00AD');
            break;
        case '_':
            character(u'\u2011');
            break;
        default:
            break;
        }
    }

    int readHexByte()
    {
        if (m_pos + 1 >= m_data.size())
            return -1;
        // Both digits must be hex; hexDigitValue returns a negative value for any other byte.
        const int high = hexDigitValue(static_cast<unsigned char>(m_data[m_pos]));
        const int low = hexDigitValue(static_cast<unsigned char>(m_data[m_pos + 1]));
        if (high < 0 || low < 0)
            return -1;
        m_pos += 2;
        return high * 16 + low;
    }

    void controlWord(const QByteArray& word, std::optional<int> parameter)
    {
        // The bytes before the word are decoded first, so a change of font or charset applies only
        // to text after it.
        flushBytes();
        const bool ignorable = std::exchange(m_ignorableNext, false);
        if (word == "bin") {
            // Raw bytes follow; they may hold braces and backslashes.
            const qint64 count = std::max(0, parameter.value_or(0));
            m_pos += qsizetype(std::min<qint64>(count, m_data.size() - m_pos));
            // The whole binary run counts as one fallback character.
            consumeFallback();
            return;
        }
        // Inside a skipped group no word changes any state; only the braces are still counted.
        if (m_state.destination == Destination::Skip)
            return;
        if (consumeFallback())
            return;

        // A word with no parameter counts as 1, so "\b" turns bold on and "\b0" turns it off.
        const int value = parameter.value_or(1);
        if (word == "uc") {
            m_state.unicodeSkip = std::max(0, value);
        } else if (word == "u") {
            unicode(parameter);
        } else if (word == "fonttbl") {
            m_state.destination = Destination::FontTable;
        } else if (word == "colortbl") {
            m_state.destination = Destination::ColorTable;
            m_colors.clear();
            m_colorParts = {};
        } else if (word == "expandedcolortbl") {
            m_state.destination = Destination::ExpandedColorTable;
            m_expandedColors.clear();
            m_colorParts = {};
        } else if (ignorable || isSkippedDestination(word)) {
            m_state.destination = Destination::Skip;
        } else if (m_state.destination == Destination::FontTable) {
            fontTableWord(word, parameter);
        } else if (m_state.destination == Destination::ColorTable ||
                   m_state.destination == Destination::ExpandedColorTable) {
            colorTableWord(word, parameter);
        } else if (!documentWord(word, value) && !formattingWord(word, value)) {
            specialCharacterWord(word);
        }
    }

    // The document's code page and default font; false for any other word.
    bool documentWord(const QByteArray& word, int value)
    {
        if (word == "ansi") {
            m_documentCodePage = kCodePage1252;
        } else if (word == "mac") {
            m_documentCodePage = kCodePageMacRoman;
        } else if (word == "pc") {
            m_documentCodePage = 437;
        } else if (word == "pca") {
            m_documentCodePage = 850;
        } else if (word == "ansicpg") {
            // A zero or negative code page is ignored and the previous one stays.
            if (value > 0)
                m_documentCodePage = value;
        } else if (word == "deff") {
            m_defaultFont = value;
        } else {
            return false;
        }
        return true;
    }

    // The group's character and paragraph formatting; false for any other word.
    bool formattingWord(const QByteArray& word, int value)
    {
        if (word == "f") {
            m_state.font = value;
        } else if (word == "fs") {
            // "\fs0" and negative sizes are ignored; large sizes are capped at kMaxHalfPoints.
            if (value > 0)
                m_state.halfPoints = std::min(value, kMaxHalfPoints);
        } else if (word == "b") {
            m_state.bold = value != 0;
        } else if (word == "i") {
            m_state.italic = value != 0;
        } else if (word == "ul") {
            m_state.underline = value != 0 ? kLineStyleSingle : kLineStyleNone;
        } else if (word == "ulnone") {
            m_state.underline = kLineStyleNone;
        } else if (word == "uldb") {
            m_state.underline = kLineStyleDouble;
        } else if (word == "ulth") {
            m_state.underline = kLineStyleThick;
        } else if (word == "ulw" || word == "uld" || word == "uldash" || word == "ulwave") {
            m_state.underline = kLineStyleSingle;
        } else if (word == "strike") {
            m_state.strikethrough = value != 0 ? kLineStyleSingle : kLineStyleNone;
        } else if (word == "striked") {
            m_state.strikethrough = value != 0 ? kLineStyleDouble : kLineStyleNone;
        } else if (word == "cf") {
            m_state.color = value;
        } else if (word == "plain") {
            const GroupState reset;
            m_state.font = reset.font;
            m_state.halfPoints = reset.halfPoints;
            m_state.bold = m_state.italic = false;
            m_state.underline = m_state.strikethrough = kLineStyleNone;
            m_state.color = 0;
        } else if (word == "pard" || word == "qnatural") {
            // \pard resets only the alignment here, since that is the one paragraph property this
            // reader keeps.
            m_state.alignment = TextAlignment::Natural;
        } else if (word == "ql") {
            m_state.alignment = TextAlignment::Left;
        } else if (word == "qr") {
            m_state.alignment = TextAlignment::Right;
        } else if (word == "qc") {
            m_state.alignment = TextAlignment::Center;
        } else if (word == "qj" || word == "qd") {
            m_state.alignment = TextAlignment::Justified;
        } else {
            return false;
        }
        return true;
    }

    // The words that stand for a character or a paragraph break.
    void specialCharacterWord(const QByteArray& word)
    {
        if (word == "par" || word == "row" || word == "nestrow") {
            paragraph();
        } else if (word == "tab" || word == "cell" || word == "nestcell") {
            character(u'\t');
        } else if (word == "line") {
            character(u'\u2028');
        } else if (word == "page") {
            character(u'\f');
        } else if (word == "emdash") {
            character(u'\u2014');
        } else if (word == "endash") {
            character(u'\u2013');
        } else if (word == "bullet") {
            character(u'\u2022');
        } else if (word == "lquote") {
            character(u'\u2018');
        } else if (word == "rquote") {
            character(u'\u2019');
        } else if (word == "ldblquote") {
            character(u'\u201C');
        } else if (word == "rdblquote") {
            character(u'\u201D');
        }
    }

    void fontTableWord(const QByteArray& word, std::optional<int> parameter)
    {
        if (word == "f") {
            // A new "\fN" commits the entry before it, for tables that do not end entries with
            // ';'.
            commitFont();
            m_fontNumber = parameter.value_or(0);
            m_fontCodePage = -1;
        } else if (word == "fcharset") {
            m_fontCodePage = codePageOfCharset(parameter.value_or(0));
        }
    }

    void colorTableWord(const QByteArray& word, std::optional<int> parameter)
    {
        const int value = parameter.value_or(0);
        auto& parts = m_colorParts;
        if (word == "red" || word == "green" || word == "blue") {
            // Components are scaled from 0-255 to 0-1; "\red128" gives 128/255, about 0.502.
            const double component = std::clamp(value, 0, 255) / 255.0;
            (word == "red" ? parts.red : word == "green" ? parts.green : parts.blue) = component;
            parts.started = true;
        } else if (word == "c") {
            // At most four components are kept, and each is scaled by kExpandedComponentScale to
            // the range 0 to 1.
            if (parts.components.size() < 4)
                parts.components.push_back(std::clamp(value, 0, kExpandedComponentScale) /
                                           double(kExpandedComponentScale));
            parts.started = true;
        } else if (word == "csgray") {
            parts.gray = true;
            parts.started = true;
        } else if (word.startsWith("cs")) {
            // Any other colour-space word only marks the entry as started, so it is committed at
            // ';' or at the end of the group.
            parts.started = true;
        }
    }

    void commitColorIfStarted()
    {
        if (m_colorParts.started)
            commitColor();
    }

    void commitColor()
    {
        ColorParts& parts = m_colorParts;
        std::optional<RgbaColor> color;
        if (m_state.destination == Destination::ColorTable) {
            // An entry with no components, such as the ';' that opens most tables, is stored as no
            // colour. This keeps the indexes of later entries in line with \cf numbers.
            if (parts.started)
                color = RgbaColor{parts.red, parts.green, parts.blue, 1};
            m_colors.push_back(color);
        } else {
            const auto& c = parts.components;
            // A grey entry uses its first component for all three channels and its second, if
            // present, as alpha. Other entries need at least three components, or they are stored
            // as no colour and colorAt falls back to the plain table.
            if (parts.gray && !c.empty())
                color = RgbaColor{c[0], c[0], c[0], c.size() > 1 ? c[1] : 1};
            else if (!parts.gray && c.size() >= 3)
                color = RgbaColor{c[0], c[1], c[2], c.size() > 3 ? c[3] : 1};
            m_expandedColors.push_back(color);
        }
        parts = {};
    }

    void commitFont()
    {
        // An entry with no "\fN" number is dropped. A repeated number overwrites the earlier
        // entry.
        if (m_fontNumber) {
            // The size given here does not matter, because characterAttributes always replaces it
            // with the group's size.
            m_fonts[*m_fontNumber] = FontEntry{TextFont::fromFontName(m_fontName, 12), m_fontCodePage};
        }
        m_fontNumber.reset();
        m_fontName.clear();
        m_fontCodePage = -1;
    }

    void unicode(std::optional<int> parameter)
    {
        int value = parameter.value_or(0);
        // Values above 32767 are written negative, as signed 16-bit numbers.
        if (value < 0)
            value += 0x10000;
        character(value >= 0 && value <= 0xFFFF ? char16_t(value) : u'\uFFFD');
        m_fallbackToSkip = m_state.unicodeSkip;
    }

    // True when the token just read stands in for the preceding \uN and is to be dropped.
    bool consumeFallback()
    {
        if (m_fallbackToSkip <= 0)
            return false;
        --m_fallbackToSkip;
        return true;
    }

    void textByte(uchar byte)
    {
        // Plain text ends the "\*" mark, so a later control word is not taken as an ignorable
        // destination.
        m_ignorableNext = false;
        if (consumeFallback())
            return;
        switch (m_state.destination) {
        case Destination::FontTable:
            // ';' ends a font-table entry; the name's bytes are decoded before the entry is
            // committed.
            if (byte == ';') {
                flushBytes();
                commitFont();
            } else {
                pendingByte(byte);
            }
            break;
        case Destination::ColorTable:
        case Destination::ExpandedColorTable:
            if (byte == ';')
                commitColor();
            break;
        case Destination::Text:
            if (byte == '\t')
                character(u'\t');
            else if (byte >= 0x20)
                pendingByte(byte);
            break;
        case Destination::Skip:
            break;
        }
    }

    void pendingByte(uchar byte)
    {
        // Colour tables and skipped groups keep no bytes, so an escaped byte there is dropped.
        if (m_state.destination == Destination::Text || m_state.destination == Destination::FontTable)
            m_pendingBytes.append(char(byte));
    }

    void flushBytes()
    {
        if (m_pendingBytes.isEmpty())
            return;
        // All buffered bytes are decoded with one code page, which is why every change of font or
        // group flushes them first.
        const int codePage = currentCodePage();
        emitText(m_decoder.decode(m_pendingBytes, codePage));
        m_pendingBytes.clear();
    }

    int currentCodePage() const
    {
        int codePage = -1;
        if (m_state.destination == Destination::FontTable) {
            // Within the font table, the bytes are the name of the font being defined, so that
            // font's own \fcharset decides. With "\fcharset128" that is 932, which converterFor
            // opens as "CP932".
            codePage = m_fontCodePage;
        } else if (const FontEntry* entry = currentFont()) {
            codePage = entry->codePage;
        }
        return codePage > 0 ? codePage : m_documentCodePage;
    }

    const FontEntry* currentFont() const
    {
        // A group that has not chosen a font uses the \deff font; a number missing from the table
        // gives no entry at all.
        const auto found = m_fonts.find(m_state.font < 0 ? m_defaultFont : m_state.font);
        return found == m_fonts.end() ? nullptr : &found->second;
    }

    void character(char16_t unit)
    {
        // The buffered bytes are flushed first so that they keep their place before this
        // character.
        flushBytes();
        emitText(QString(QChar(unit)));
    }

    void paragraph()
    {
        // Paragraph marks inside tables or skipped groups are ignored.
        if (m_state.destination != Destination::Text)
            return;
        flushBytes();
        // The line break carries the current character attributes and ends the paragraph, which
        // then gets its alignment.
        m_builder.add(QStringLiteral("\n"), characterAttributes());
        m_builder.closeParagraph(m_state.alignment);
    }

    void emitText(const QString& text)
    {
        if (m_state.destination == Destination::Text)
            m_builder.add(text, characterAttributes());
        else if (m_state.destination == Destination::FontTable && m_fontNumber)
            m_fontName += text;
    }

    TextAttributes characterAttributes() const
    {
        TextAttributes attributes;
        const FontEntry* entry = currentFont();
        TextFont font = entry ? entry->face : TextFont::defaultFont();
        // RTF sizes are half-points: "\fs24" gives 12 points.
        font.pointSize = m_state.halfPoints / 2.0;
        // Bold and italic can come from the font face or from the group; either one sets the
        // attribute.
        font.bold = font.bold || m_state.bold;
        font.italic = font.italic || m_state.italic;
        attributes.font = font;
        attributes.foregroundColor = colorAt(m_state.color);
        attributes.underlineStyle = m_state.underline;
        attributes.strikethroughStyle = m_state.strikethrough;
        return attributes;
    }

    // Index 0 is the automatic colour: no colour attribute. An expanded entry, where present,
    // holds the exact components of the colour table's rounded ones.
    std::optional<RgbaColor> colorAt(int index) const
    {
        // \cf values of zero or below mean the automatic colour and give no colour attribute.
        if (index <= 0)
            return std::nullopt;
        const auto i = size_t(index);
        if (i < m_expandedColors.size() && m_expandedColors[i])
            return m_expandedColors[i];
        if (i < m_colors.size())
            return m_colors[i];
        return std::nullopt;
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    struct ColorParts
    {
        // True once any component word has been read, so that colours can be told apart from empty
        // entries.
        bool started = false;
        double red = 0;
        double green = 0;
        double blue = 0;
        bool gray = false;
        std::vector<double> components;
    };

    // A reference only: the Reader must not outlive the data, which read() ensures by using it
    // within a single call.
    const QByteArray& m_data;
    qsizetype m_pos = 0;
    bool m_done = false;
    // Set when the outermost group has closed and its last paragraph is already in the builder, so
    // read() does not close it a second time.
    bool m_closed = false;

    GroupState m_state;
    std::vector<GroupState> m_stack;
    bool m_ignorableNext = false;
    int m_fallbackToSkip = 0;

    int m_documentCodePage = kCodePage1252;
    int m_defaultFont = 0;
    std::map<int, FontEntry> m_fonts;
    // Empty until a "\fN" inside the font table, and reset after each commit.
    std::optional<int> m_fontNumber;
    QString m_fontName;
    int m_fontCodePage = -1;

    std::vector<std::optional<RgbaColor>> m_colors;
    std::vector<std::optional<RgbaColor>> m_expandedColors;
    ColorParts m_colorParts;

    QByteArray m_pendingBytes;
    ByteDecoder m_decoder;
    TextBuilder m_builder;
};

} // namespace

std::optional<StyledText> read(const QByteArray& data, QString* error)
{
    qsizetype start = 0;
    // Leading whitespace is allowed before "{\rtf"; reading starts at that brace, so the
    // document's group is the first one opened.
    while (start < data.size() &&
           (data[start] == ' ' || data[start] == '\t' || data[start] == '\r' || data[start] == '\n'))
        ++start;
    if (!data.mid(start, 5).startsWith("{\\rtf")) {
        if (error)
            *error = QStringLiteral("The data is not RTF: it does not begin with \"{\\rtf\".");
        return std::nullopt;
    }
    return Reader(data).read(start);
}

std::optional<QString> plainText(const QByteArray& data)
{
    // The attributes are read and then dropped; the text keeps its line breaks, tabs and special
    // characters.
    std::optional<StyledText> text = read(data);
    if (!text)
        return std::nullopt;
    return text->text();
}

} // namespace dw::rtf
