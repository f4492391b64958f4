#pragma once
// What tests and the fuzzer observe and steer of the description sanitizer in their own process;
// the program and the tools never include this header.

#include <QtGlobal>

class QMDescriptionHTMLSanitizerForTesting
{
public:
    // How many descriptions QMDescriptionHTMLSanitizer::sanitizedDescription has parsed (not
    // answered from memory).
    static quint64 descriptionsParsed();
    // How many texts (descriptions and pages) the calling thread has parsed.
    static quint64 parsesOnThisThread();
    // Forgets the answers it remembers, so that the next question is parsed: the fuzz target
    // checks that a second pass over an answer really writes it again.
    static void forgetRememberedDescriptions();
};
