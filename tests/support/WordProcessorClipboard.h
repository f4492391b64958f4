#pragma once
// What a word processor puts on the clipboard as HTML when the seller copies two paragraphs: a
// whole page with the program's namespaces, meta data, a link to its own temporary files, its
// settings in a conditional comment, and a style sheet of its own (fonts, its paragraph classes,
// and rules for every p, div and h1 of the page), then the copied paragraphs, with classes and
// inline styles mixing formatting and the program's private "mso-" declarations.

#include <QString>

namespace dw::test {

// The copied text, as a buyer reads it, and the inline formatting it carries.
inline const char* const kWordProcessorFirstLine = "Solid brass lamp";
inline const char* const kWordProcessorSecondLine = "Rewired in 2024";

inline QString wordProcessorClipboardHTML()
{
    return QStringLiteral(
        "<html xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
        "xmlns:w=\"urn:schemas-microsoft-com:office:word\" xmlns=\"http://www.w3.org/TR/REC-html40\">\r\n"
        "<head>\r\n"
        "<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n"
        "<meta name=ProgId content=Word.Document>\r\n"
        "<meta name=Generator content=\"Microsoft Word 15\">\r\n"
        "<link rel=File-List href=\"file:///C:/Users/seller/AppData/Local/Temp/msohtmlclip1/01/clip_filelist.xml\">\r\n"
        "<!--[if gte mso 9]><xml>\r\n <o:OfficeDocumentSettings>\r\n  <o:AllowPNG/>\r\n"
        " </o:OfficeDocumentSettings>\r\n</xml><![endif]-->\r\n"
        "<style>\r\n<!--\r\n /* Font Definitions */\r\n @font-face\r\n\t{font-family:Calibri;\r\n"
        "\tpanose-1:2 15 5 2 2 2 4 3 2 4;\r\n\tmso-font-charset:0;}\r\n /* Style Definitions */\r\n"
        " p.MsoNormal, li.MsoNormal, div.MsoNormal\r\n\t{mso-style-unhide:no;\r\n\tmargin:0cm;\r\n"
        "\tfont-size:12.0pt;\r\n\tfont-family:\"Calibri\",sans-serif;}\r\n"
        " p, div\r\n\t{color:#C00000;\r\n\tfont-size:28.0pt;}\r\n h1\r\n\t{display:none;}\r\n"
        ".MsoChpDefault\r\n\t{mso-style-type:export-only;}\r\n-->\r\n</style>\r\n</head>\r\n\r\n"
        "<body lang=EN-GB style='tab-interval:36.0pt;word-wrap:break-word'>\r\n<!--StartFragment-->\r\n"
        "<p class=MsoNormal><b><span style='font-size:14.0pt;mso-bidi-font-size:12.0pt;color:#1F3864;\r\n"
        "mso-themecolor:accent1;mso-themeshade:128'>Solid brass lamp</span></b><o:p></o:p></p>\r\n\r\n"
        "<p class=MsoNormal id=\"_Hlk1\"><i>Rewired in 2024</i>, <span style='mso-spacerun:yes'>"
        "\u00a0</span>with a new switch.<o:p></o:p></p>\r\n<!--EndFragment-->\r\n</body>\r\n\r\n</html>\r\n");
}

// What of the clipboard must never reach the listing: the style sheet and its rules, the classes,
// the ids, the private declarations and the link to the program's files.
inline const char* const kWordProcessorLeftovers[] = {"<style",
                                                      "MsoNormal",
                                                      "class=",
                                                      "id=",
                                                      "mso-",
                                                      "C00000",
                                                      "28.0pt",
                                                      "display:none",
                                                      "@font-face",
                                                      "clip_filelist",
                                                      "OfficeDocumentSettings"};

} // namespace dw::test
