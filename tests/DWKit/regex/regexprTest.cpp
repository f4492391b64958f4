/*
 * Drives the byte-level regex engine directly: patterns compile under selectable syntax bits into
 * a pattern buffer, which is then matched at one position or searched over a range. Registers 0 to
 * 9 report the whole match and the first nine groups. The syntax is process-wide state set through
 * re_set_syntax, so every compile in the helpers runs inside a SyntaxScope that restores it. The
 * table cases run both with and without a first-byte map. Other tests cover compile errors and
 * size limits, the -2 answer when the failure stack runs out, two-part texts and backward
 * searches. They also cover translation tables, sharing one buffer between threads and the
 * re_comp/re_exec pair.
 */
#include "DWKit/MiscRegex/regexpr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The system's regex.h (which the test framework includes) has names of its own like these.
using dw::re_compile_pattern;
using dw::re_match_pattern;
using dw::re_match_pattern_2;
using dw::re_match_registers;
using dw::re_pattern_buffer;
using dw::re_search_pattern;
using dw::re_search_pattern_2;
using dw::re_set_syntax;
using namespace dw;

// Sets the process-wide syntax for one test case and restores the default afterwards.
class SyntaxScope
{
public:
    // re_set_syntax returns the syntax it replaces, and the destructor puts that back even when a
    // failed assertion leaves the function early.
    explicit SyntaxScope(int syntax) : m_previous(re_set_syntax(syntax)) {}
    ~SyntaxScope() { re_set_syntax(m_previous); }

private:
    int m_previous;
};

// Returns the compile error, or an empty string on success, so one string comparison covers both
// outcomes.
std::string compileError(std::string_view pattern, int syntax = 0)
{
    SyntaxScope scope(syntax);
    re_pattern_buffer buffer;
    const char* error = re_compile_pattern(pattern, buffer);
    return error ? error : "";
}

// Compiles and expects success. With fastmap set, an empty map is placed in the buffer before
// compiling, and the compile fills it, as fastmap_valid shows below.
re_pattern_buffer compiled(std::string_view pattern, int syntax = 0, bool fastmap = false)
{
    SyntaxScope scope(syntax);
    re_pattern_buffer buffer;
    if (fastmap)
        buffer.fastmap.emplace();
    const char* error = re_compile_pattern(pattern, buffer);
    EXPECT_EQ(error, nullptr) << pattern << ": " << error;
    return buffer;
}

// The range argument is the number of start positions to try forward from 0. The answer is the
// start of the match, -1 for none, or -2 when the failure stack runs out.
int searchWhole(const re_pattern_buffer& buffer, std::string_view text, re_match_registers* registers = nullptr)
{
    return re_search_pattern(buffer, text, 0, int(text.size()), registers);
}

struct SearchCase
{
    const char* name;
    const char* pattern;
    std::string subject;
    int at; // -1: no match
    int length = 0;
    std::vector<std::pair<int, int>> groups = {}; // registers 1.. in order; the rest must be unset
    int syntax = 0;
};

// Syntax 0 is the default. \( \) group and \| alternates, + and ? are postfix operators, and ^, $
// and * are plain bytes wherever they cannot act as operators. Each of the last rows switches on
// one syntax bit.
const SearchCase kSearchCases[] = {
    {"plus repeats at least once", "a+", "aaa", 0, 3},
    {"backslash bar alternates", "a\\|b", "b", 0, 1},
    {"plain parens are literal", "(a)", "(a)", 0, 3},
    {"plain parens need their bytes", "(a)", "a", -1},
    {"star on nothing matches empty", "x*", "abc", 0, 0},
    {"optional", "ab?c", "ac", 0, 2},
    {"dot skips newline", "a.c", "a\nc", -1},
    {"caret inside is a byte", "a^b", "a^b", 0, 3},
    {"postfix after caret repeats nothing", "a^*", "a^^", 0, 2},
    {"dollar inside is a byte", "a$b", "a$b", 0, 3},
    {"star first is a byte", "*a", "x*a", 1, 2},
    {"star first in a group is a byte", "\\(*a\\)", "x*a", 1, 2, {{1, 3}}},
    {"star first in an alternative is a byte", "a\\|*b", "*b", 0, 2},
    {"caret anchors at line starts", "^a", "ba\na", 3, 1},
    {"dollar anchors at line ends", "a$", "ab\na", 3, 1},
    {"dollar anchors before a group closing", "\\(a$\\)", "ab\na", 3, 1, {{3, 4}}},
    {"caret anchors after an alternation", "x\\|^a", "ba\na", 3, 1},
    {"star of a star repeats the repetition", "a**b", "aab", 0, 3},
    {"star of a group that can match empty", "\\(a*\\)*b", "aab", 0, 3, {{0, 2}}},
    {"plus of a group that can match empty", "\\(a*\\)+b", "b", 0, 1, {{0, 0}}},
    // Forty levels of `+` around a body that can match empty: each level runs its body once.
    {"deeply repeated repetition", "a*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+*+b",
     "xaab", 1, 3},
    {"groups and back references", "\\(a\\)\\(b\\)\\2\\1", "abba", 0, 4, {{0, 1}, {1, 2}}},
    {"back reference to a star", "\\(a*\\)b\\1", "aaba", 1, 3, {{1, 2}}},
    {"failed alternative leaves no group", "\\(x\\)y\\|xz", "xz", 0, 2},
    {"loop group is the last kept iteration", "\\(a\\|b\\)*\\1", "abb", 0, 3, {{1, 2}}},
    {"unmatched group stays unset", "\\(a\\)\\|b", "b", 0, 1},
    {"tenth group groups without a register",
     "\\(1\\)\\(2\\)\\(3\\)\\(4\\)\\(5\\)\\(6\\)\\(7\\)\\(8\\)\\(9\\)\\(ab\\)*c",
     "123456789ababc",
     0,
     14,
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}}},
    {"bracket first in a set is a member", "[]a]*", "]a]b", 0, 3},
    {"bracket first in a negated set", "[^]a]", "]ab", 2, 1},
    {"dash last in a set is a member", "[a-]*", "a-a-b", 0, 4},
    {"dash after a range is a member", "[a-c-e]*", "b-ed", 0, 3},
    {"reversed range is empty", "[z-a]", "za", -1},
    {"negated set matches newline", "[^a]", "a\n", 1, 1},
    {"backslash in a set is a member", "[\\n]", "x\\", 1, 1},
    {"underscore is no word byte", "\\w", "_a", 1, 1},
    {"not a word byte", "\\W", "a_", 1, 1},
    {"word start", "\\<b", "ab b", 3, 1},
    {"word end", "a\\>", "aa a", 1, 1},
    {"word boundary", "\\bx", "yx x", 3, 1},
    {"not a word boundary", "\\Bx", "x yx", 3, 1},
    {"text start", "\\`a", "ba", -1},
    {"text end", "a\\'", "aba", 2, 1},
    {"loop followed by a context test", "a*\\B", "aa!", 0, 1},
    {"anchor binds tighter than bar", "^a\\|b", "xb", 1, 1},
    {"bar binds tighter than anchor", "^a\\|b", "xb", -1, 0, {}, syntax_tight_bar},
    {"bar binds tighter than dollar", "a\\|b$", "ax", -1, 0, {}, syntax_tight_bar},
    {"plain parens group", "(a)b", "ab", 0, 2, {{0, 1}}, syntax_plain_parens},
    {"quoted parens are literal", "\\(a", "(a", 0, 2, {}, syntax_plain_parens},
    {"plain bar alternates", "a|b", "b", 0, 1, {}, syntax_plain_bar},
    {"quoted bar is literal", "a\\|b", "a|b", 0, 3, {}, syntax_plain_bar},
    {"quoted plus repeats", "a\\+", "aa", 0, 2, {}, syntax_quoted_plus_question},
    {"plain plus is literal", "a+", "a+", 0, 2, {}, syntax_quoted_plus_question},
    {"newline alternates", "a\nb", "b", 0, 1, {}, syntax_newline_bar},
    {"ansi escapes", "\\t\\x41", "\tA", 0, 2, {}, syntax_ansi_escapes},
    {"ansi escape in a set", "[\\n]", "x\n", 1, 1, {}, syntax_ansi_escapes},
    {"ansi register number", "\\(a\\)\\v01", "aa", 0, 2, {{0, 1}}, syntax_ansi_escapes},
    {"no extensions", "\\w\\<", "w<", 0, 2, {}, syntax_no_extensions},
};

// Names the case in gtest's failure output by its pattern and subject.
void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.pattern << " on \"" << c.subject << '"';
}

class Search : public testing::TestWithParam<SearchCase>
{};

// Each case runs with and without a first-byte map: skipping positions must never change a result.
TEST_P(Search, FindsTheExpectedMatchAndRegisters)
{
    const SearchCase& c = GetParam();
    for (const bool fastmap : {false, true}) {
        SCOPED_TRACE(fastmap ? "with fastmap" : "without fastmap");
        const re_pattern_buffer buffer = compiled(c.pattern, c.syntax, fastmap);
        re_match_registers registers;
        ASSERT_EQ(searchWhole(buffer, c.subject, &registers), c.at);
        if (c.at < 0)
            continue;
        EXPECT_EQ(registers.start[0], c.at);
        EXPECT_EQ(registers.end[0], c.at + c.length);
        // Registers past the listed groups must read (-1, -1) at both ends, which also checks that
        // a tenth group gets no register.
        for (int r = 1; r < 10; ++r) {
            const auto expected = size_t(r) <= c.groups.size() ? c.groups[r - 1] : std::pair(-1, -1);
            EXPECT_EQ(std::pair(registers.start[r], registers.end[r]), expected) << "register " << r;
        }
    }
}

// gtest parameter names may hold only letters, digits and underscores, so every other byte becomes
// _. The unsigned cast keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Patterns, Search, testing::ValuesIn(kSearchCases), [](const auto& row) {
    std::string name = row.param.name;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST(RegexCompile, ReportsMalformedPatterns)
{
    struct Case
    {
        const char* pattern;
        int syntax;
        const char* error;
    };
    // An empty expected error means the pattern must compile. Strict context makes ^, $ and * in
    // the middle errors, where the default reads them as bytes. \x needs two hex digits, and \v
    // needs two decimal digits naming a register from 1 to 9.
    const Case cases[] = {
        {"\\0", 0, "Bad match register number"},
        {"\\(a", 0, "Badly placed parenthesis"},
        {"a\\)", 0, "Badly placed parenthesis"},
        {"a\\", 0, "Regular expression ends prematurely"},
        {"[a", 0, "Regular expression ends prematurely"},
        {"[", 0, "Regular expression ends prematurely"},
        {"a^b", syntax_strict_context, "Badly placed special character"},
        {"a$b", syntax_strict_context, "Badly placed special character"},
        {"*a", syntax_strict_context, "Badly placed special character"},
        {"a\\|+b", syntax_strict_context, "Badly placed special character"},
        {"\\x4", syntax_ansi_escapes, "Regular expression ends prematurely"},
        {"[\\x4", syntax_ansi_escapes, "Regular expression ends prematurely"},
        {"\\xg1", syntax_ansi_escapes, "Bad hexadecimal number"},
        {"\\v1", syntax_ansi_escapes, "Regular expression ends prematurely"},
        {"\\v1a", syntax_ansi_escapes, "Bad match register number"},
        {"\\v10", syntax_ansi_escapes, "Bad match register number"},
        {"\\v00", syntax_ansi_escapes, "Bad match register number"},
        {"", 0, ""},
        {"^a$", syntax_strict_context, ""},
        {"(a", syntax_plain_parens, "Badly placed parenthesis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(compileError(c.pattern, c.syntax), c.error);
    }
}

TEST(RegexCompile, RefusesWhatTheProgramCannotHold)
{
    // Each \| leaves an open jump, and 101 of them is too many. Dropping the first three bytes,
    // "a\|", leaves 100, which compiles.
    std::string alternatives = "a";
    for (int i = 0; i < 101; ++i)
        alternatives += "\\|a";
    EXPECT_EQ(compileError(alternatives), "Regular expression too complex");
    EXPECT_EQ(compileError(alternatives.substr(3)), ""); // 100 open jumps

    std::string nested;
    for (int i = 0; i < 100; ++i)
        nested.insert(0, "\\(").append("\\)");
    EXPECT_EQ(compileError(nested), "Regular expression too complex");
    EXPECT_EQ(compileError(nested.substr(2, nested.size() - 4)), ""); // 99 deep

    // A loop whose body is longer than a jump offset can span.
    const std::string longBody = "\\(" + std::string(40000, 'a') + "\\)*";
    EXPECT_EQ(compileError(longBody), "Regular expression too complex");
    // A jump over a 40000-byte alternative overflows too. The same run before a short alternation
    // compiles, because that alternation's jumps span only the group.
    EXPECT_EQ(compileError(std::string(40000, 'a') + "\\|b"), "Regular expression too complex");
    EXPECT_EQ(compileError(std::string(40000, 'a') + "\\(b\\|c\\)"), "");

    // A 16000-byte body fits. Over 32000 a's the loop runs twice, and register 1 holds the last
    // iteration, which starts at 16000.
    const std::string shorterBody = "\\(" + std::string(16000, 'a') + "\\)*b";
    const re_pattern_buffer buffer = compiled(shorterBody);
    const std::string text = std::string(32000, 'a') + "b";
    re_match_registers registers;
    EXPECT_EQ(searchWhole(buffer, text, &registers), 0);
    EXPECT_EQ(registers.end[0], 32001);
    EXPECT_EQ(registers.start[1], 16000);
}

// An anchor or \b consumes no bytes, so a postfix after it leaves the compiled program byte for
// byte the same as without it.
TEST(RegexCompile, PostfixAfterAnAnchorCompilesToNothing)
{
    EXPECT_EQ(compiled("a^*").buffer, compiled("a^").buffer);
    EXPECT_EQ(compiled("^*a").buffer, compiled("^a").buffer);
    EXPECT_EQ(compiled("\\b*a").buffer, compiled("\\ba").buffer);
}

TEST(RegexMatch, FailureStackLimitAnswersMinusTwo)
{
    // Every `a` of the run leaves a failure point, since the loop may have to give bytes back.
    const std::string run(5000, 'a');
    EXPECT_EQ(searchWhole(compiled("a*a"), run), -2);
    EXPECT_EQ(re_match_pattern(compiled("a*a"), run, 0, nullptr), -2);
    // A run of 4000 a's still fits within the failure stack.
    EXPECT_EQ(searchWhole(compiled("a*a"), run.substr(0, 4000)), 0);

    // A loop that can never give bytes back keeps a single failure point, however long the run.
    re_match_registers registers;
    const std::string longRun = std::string(100000, 'x') + "y";
    EXPECT_EQ(searchWhole(compiled("x*y"), longRun, &registers), 0);
    EXPECT_EQ(registers.end[0], 100001);
    EXPECT_EQ(searchWhole(compiled("\\(x\\)+y"), longRun, &registers), 0);
    // The group keeps its last iteration, the final x at 99999.
    EXPECT_EQ(registers.start[1], 99999);
    EXPECT_EQ(searchWhole(compiled("[xz]*y", 0, true), longRun), 0);
}

TEST(RegexMatch, MatchesAcrossTwoTextParts)
{
    const re_pattern_buffer buffer = compiled("\\(b.\\)\\1");
    re_match_registers registers;
    // The parts join into "abcbcd". "bc" at 1 is followed by a second "bc", so the match ends at
    // 5, across the seam between the parts.
    EXPECT_EQ(re_search_pattern_2(buffer, "abcb", "cd", 0, 6, &registers, 6), 1);
    EXPECT_EQ(std::pair(registers.start[1], registers.end[1]), std::pair(1, 3));
    EXPECT_EQ(registers.end[0], 5);
    // The stop position ends the text for the matcher.
    EXPECT_EQ(re_match_pattern_2(buffer, "abcb", "cd", 1, nullptr, 4), -1);
    // With the stop at 3, $ matches right after the c at 2 even though d follows, and the answer 1
    // is the match length.
    EXPECT_EQ(re_match_pattern_2(compiled("c$"), "ab", "cd", 2, nullptr, 3), 1);
}

TEST(RegexSearch, RunsBackwardsAndHonoursTheRange)
{
    const re_pattern_buffer buffer = compiled("a", 0, true);
    // A negative range searches backwards, so from 3 the first a met is at 2. A zero range tries
    // only the start position, where X fails. From 1 with range 2 the search moves forward and
    // finds the a at 2.
    EXPECT_EQ(re_search_pattern(buffer, "aXaXa", 3, -3, nullptr), 2);
    EXPECT_EQ(re_search_pattern(buffer, "aXaXa", 1, 0, nullptr), -1);
    EXPECT_EQ(re_search_pattern(buffer, "aXaXa", 1, 2, nullptr), 2);
    // Anchored at the text start, a search from elsewhere fails at once.
    EXPECT_EQ(re_search_pattern(compiled("\\`a", 0, true), "aa", 1, -1, nullptr), -1);
    // ^ also matches after a newline, so the match is at 3.
    EXPECT_EQ(re_search_pattern(compiled("^a", 0, true), "ba\na", 0, 4, nullptr), 3);
    // "b*$" takes the b at 1, while "c*$" can only match empty at the end of the text, at 2.
    EXPECT_EQ(re_search_pattern(compiled("b*$", 0, true), "ab", 0, 2, nullptr), 1);
    EXPECT_EQ(re_search_pattern(compiled("c*$", 0, true), "ab", 0, 2, nullptr), 2);
}

TEST(RegexSearch, FastmapDescribesTheStartOfAMatch)
{
    struct Case
    {
        const char* pattern;
        const char* firstBytes;
        int emptyMatch;
        int anchorKind;
    };
    const Case cases[] = {
        {"ab\\|c", "ac", 0, 0}, {"a*b", "ab", 0, 0}, {"a*", "a", 1, 0},         {"x*$", "\nx", 2, 0},
        {"^a", "a", 0, 1},      {"\\`a", "a", 0, 2}, {"\\(a\\)\\1", "a", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const re_pattern_buffer buffer = compiled(c.pattern, 0, true);
        ASSERT_TRUE(buffer.fastmap_valid);
        std::string first;
        // The map is read in byte order, so the expected bytes are sorted before the comparison.
        // For "x*$" the set includes newline, because the match can be empty before a line end.
        for (int b = 0; b < 256; ++b)
            if ((*buffer.fastmap)[b])
                first += char(b);
        std::string expected = c.firstBytes;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(first, expected);
        EXPECT_EQ(buffer.empty_match, c.emptyMatch);
        EXPECT_EQ(buffer.anchor_kind, c.anchorKind);
    }
}

TEST(RegexMatch, TranslationFoldsPatternAndText)
{
    re_pattern_buffer buffer;
    buffer.translation.emplace();
    // The table folds A-Z to a-z and applies to the pattern while compiling and to the text while
    // matching. So uppercase text matches, and \1 accepts E for the e its group took.
    for (int b = 0; b < 256; ++b)
        (*buffer.translation)[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
    ASSERT_EQ(re_compile_pattern("Ab[C-D]\\(e\\)\\1", buffer), nullptr);
    EXPECT_EQ(re_match_pattern(buffer, "aBdEe", 0, nullptr), 5);
    EXPECT_EQ(re_match_pattern(buffer, "aBdEE", 0, nullptr), 5);
}

// The program is finished by the compiler: matching never writes to it, so threads may share it.
TEST(RegexMatch, OnePatternServesSeveralThreads)
{
    const re_pattern_buffer buffer = compiled("\\(ab*\\)*c\\|x*y", 0, true);
    // The copy lets the test show afterwards that the concurrent searches left the program
    // unchanged.
    const std::vector<unsigned char> program = buffer.buffer;
    const std::string text = "zzabbbabc xxxxy";
    std::vector<std::thread> threads;
    threads.reserve(4);
    // Each thread counts into its own slot, so no counter is written by two threads.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                re_match_registers registers;
                // The first match starts at 2 and ends at 9 ("abbbabc"), with register 1 on the
                // last iteration "ab" at 6. Searching from 9 over six positions, the x*y branch
                // matches at 10.
                if (searchWhole(buffer, text, &registers) != 2 || registers.end[0] != 9 || registers.start[1] != 6 ||
                    re_search_pattern(buffer, text, 9, 6, nullptr) != 10)
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    EXPECT_EQ(buffer.buffer, program);
}

TEST(RegexSinglePattern, CompilesOnceAndExecutes)
{
    // re_comp keeps a single pattern for later re_exec calls and returns either the error text or
    // null. re_exec answers 1 if the pattern occurs anywhere in the text and 0 if it does not.
    EXPECT_STREQ(dw::re_comp("\\(a"), "Badly placed parenthesis");
    EXPECT_EQ(dw::re_comp("b.d"), nullptr);
    EXPECT_EQ(dw::re_exec("abcd"), 1);
    EXPECT_EQ(dw::re_exec("abd"), 0);
    EXPECT_EQ(dw::re_comp(nullptr), nullptr); // keeps the pattern
    EXPECT_EQ(dw::re_exec("xbxd"), 1);
}

} // namespace
