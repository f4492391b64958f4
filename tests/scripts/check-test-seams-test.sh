#!/usr/bin/env bash
# The seam check finds a name that a product header declares and only tests use, whatever form
# the name takes, and only such names: in small trees, one per case, each with a build of its own
# (the compile_commands.json the check reads the product's code through).
#
#     check-test-seams-test.sh SOURCE_FOLDER [PYTHON]
set -uo pipefail
source_folder=$1
python=${2:-python3}
check="$source_folder/scripts/check-test-seams"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree of its own: a product header and source, a test, and what the case adds.
tree() { # NAME
    rm -rf "${work:?}/$1"
    mkdir -p "$work/$1/lib" "$work/$1/app" "$work/$1/tests" "$work/$1/scripts"
    cat >"$work/$1/lib/Widget.h" <<'EOF'
#pragma once
class Widget
{
public:
    void draw();
    static Widget& shared();
};
EOF
    cat >"$work/$1/lib/Widget.cpp" <<'EOF'
#include "lib/Widget.h"
void Widget::draw() {}
Widget& Widget::shared()
{
    static Widget widget;
    return widget;
}
EOF
    cat >"$work/$1/app/main.cpp" <<'EOF'
#include "lib/Widget.h"
int main()
{
    Widget::shared().draw();
}
EOF
    cat >"$work/$1/tests/WidgetTest.cpp" <<'EOF'
#include "lib/Widget.h"
void test() { Widget::shared().draw(); }
EOF
}

# The tree's build: every source, compiled as the project's sources are.
compile_commands() { # NAME
    "$python" - "$work/$1" <<'PYTHON'
import json, os, sys
root = sys.argv[1]
os.makedirs(os.path.join(root, "build"), exist_ok=True)
entries = []
for folder, subfolders, names in os.walk(root):
    subfolders[:] = [s for s in subfolders if s != "build"]
    for name in sorted(names):
        if name.endswith(".cpp"):
            source = os.path.join(folder, name)
            entries.append({"directory": os.path.join(root, "build"), "file": source,
                            "command": f"c++ -std=c++20 -I {root} -c {source} -o {name}.o"})
with open(os.path.join(root, "build", "compile_commands.json"), "w") as out:
    json.dump(entries, out)
PYTHON
}

# Runs the check on a copy of the tree as it stands (the cases run side by side); EXPECTED is pass
# or fail, and a failure's output must name FINDING.
runs=0
expect() { # NAME EXPECTED [FINDING]
    runs=$((runs + 1))
    local copy="$work/run-$runs"
    cp -r "$work/$1" "$copy"
    compile_commands "run-$runs"
    (
        output=$("$python" "$check" "$copy" 2>&1)
        if [ $? -eq 0 ]; then got=pass; else got=fail; fi
        if [ "$got" != "$2" ]; then
            echo "FAIL $1: expected $2, got $got"
            echo "$output" | head -5
        elif [ -n "${3:-}" ] && ! grep -qF -- "$3" <<<"$output"; then
            echo "FAIL $1: the output does not name \"$3\""
            echo "$output" | head -5
        fi
    ) >"$copy.result" 2>&1 &
    # A few at a time: the machine may be small or busy.
    while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n; done
}

# In a header of the product, for tests only.
add_to_widget() { # NAME DECLARATION
    sed -i "s|^    static Widget& shared();|    static Widget\& shared();\n    $2|" "$work/$1/lib/Widget.h"
}

tree clean
expect clean pass

tree static-reset
add_to_widget static-reset 'static void resetShared();'
echo 'void Widget::resetShared() {}' >>"$work/static-reset/lib/Widget.cpp"
echo 'void reset() { Widget::resetShared(); }' >>"$work/static-reset/tests/WidgetTest.cpp"
expect static-reset fail "lib/Widget.h:7: Widget::resetShared"

tree moved-to-test-header
printf '#pragma once\nnamespace WidgetForTesting {\nvoid resetShared();\n}\n' >"$work/moved-to-test-header/lib/WidgetForTesting.h"
printf '#include "lib/WidgetForTesting.h"\nvoid WidgetForTesting::resetShared() {}\n' >>"$work/moved-to-test-header/lib/Widget.cpp"
printf '#include "lib/WidgetForTesting.h"\nvoid reset() { WidgetForTesting::resetShared(); }\n' \
    >>"$work/moved-to-test-header/tests/WidgetTest.cpp"
expect moved-to-test-header pass

tree test-header-in-the-program
cp "$work/moved-to-test-header/lib/WidgetForTesting.h" "$work/test-header-in-the-program/lib/"
printf '#include "lib/WidgetForTesting.h"\n' >>"$work/test-header-in-the-program/app/main.cpp"
expect test-header-in-the-program fail "app/main.cpp:6: includes the test header lib/WidgetForTesting.h"

tree test-header-in-angle-brackets
cp "$work/moved-to-test-header/lib/WidgetForTesting.h" "$work/test-header-in-angle-brackets/lib/"
printf '#include <lib/WidgetForTesting.h>\n' >>"$work/test-header-in-angle-brackets/app/main.cpp"
expect test-header-in-angle-brackets fail "app/main.cpp:6: includes the test header lib/WidgetForTesting.h"

# Only the source that implements what a test header declares includes it: not another source
# beside it, however it names the header.
tree test-header-in-a-sibling-source
cp "$work/moved-to-test-header/lib/WidgetForTesting.h" "$work/test-header-in-a-sibling-source/lib/"
printf '#include "lib/WidgetForTesting.h"\nvoid other() {}\n' >"$work/test-header-in-a-sibling-source/lib/Other.cpp"
expect test-header-in-a-sibling-source fail "lib/Other.cpp:1: includes the test header lib/WidgetForTesting.h"

tree test-header-by-its-own-sources
cp "$work/moved-to-test-header/lib/WidgetForTesting.h" "$work/test-header-by-its-own-sources/lib/"
printf '#include "WidgetForTesting.h"\nvoid WidgetForTesting::resetShared() {}\n' \
    >"$work/test-header-by-its-own-sources/lib/WidgetForTesting.cpp"
printf '#include "lib/WidgetForTesting.h"\n' >"$work/test-header-by-its-own-sources/lib/Widget+Drawing.cpp"
echo '#include "lib/WidgetForTesting.h"' >>"$work/test-header-by-its-own-sources/tests/WidgetTest.cpp"
echo 'void reset() { WidgetForTesting::resetShared(); }' >>"$work/test-header-by-its-own-sources/tests/WidgetTest.cpp"
expect test-header-by-its-own-sources pass

# A digit separator starts no character literal that would hide the rest of its line.
tree digit-separator
sed -i "s|Widget::shared().draw();|int n = 1'000; Widget::shared().draw(); char c = 'x';|" \
    "$work/digit-separator/app/main.cpp"
expect digit-separator pass

tree member-hook
add_to_widget member-hook 'void setDrawnHook(void (*hook)()) { m_hook = hook; }'
sed -i 's|^};|    void (*m_hook)() = nullptr;\n};|' "$work/member-hook/lib/Widget.h"
echo 'void hook() { Widget::shared().setDrawnHook(nullptr); }' >>"$work/member-hook/tests/WidgetTest.cpp"
expect member-hook fail "Widget::setDrawnHook"

tree free-function-in-a-namespace
printf '#pragma once\nnamespace dw {\nvoid setOpener(int);\n}\n' >"$work/free-function-in-a-namespace/lib/Opener.h"
printf '#include "lib/Opener.h"\nvoid open() { dw::setOpener(1); }\n' >>"$work/free-function-in-a-namespace/tests/WidgetTest.cpp"
expect free-function-in-a-namespace fail "lib/Opener.h:3: dw::setOpener"

tree scoped-class
printf '#pragma once\nclass ScopedStandIn\n{\npublic:\n    ScopedStandIn();\n    ~ScopedStandIn();\n    ScopedStandIn(const ScopedStandIn&) = delete;\n};\n' \
    >"$work/scoped-class/lib/StandIn.h"
printf '#include "lib/StandIn.h"\nScopedStandIn::ScopedStandIn() {}\nScopedStandIn::~ScopedStandIn() {}\n' \
    >"$work/scoped-class/lib/StandIn.cpp"
printf '#include "lib/StandIn.h"\nvoid standIn() { ScopedStandIn standIn; }\n' >>"$work/scoped-class/tests/WidgetTest.cpp"
expect scoped-class fail "lib/StandIn.h:2: ScopedStandIn"

tree said-only-in-a-comment
add_to_widget said-only-in-a-comment 'static void resetShared();'
printf '// Widget::resetShared() is for tests.\n/* resetShared() */\n' >>"$work/said-only-in-a-comment/app/main.cpp"
echo 'void reset() { Widget::resetShared(); }' >>"$work/said-only-in-a-comment/tests/WidgetTest.cpp"
expect said-only-in-a-comment fail "Widget::resetShared"

tree another-class-of-the-same-name
add_to_widget another-class-of-the-same-name 'static void resetShared();'
printf '#pragma once\nclass Cache\n{\npublic:\n    static void resetShared();\n};\n' >"$work/another-class-of-the-same-name/lib/Cache.h"
printf '#include "lib/Cache.h"\nvoid flush() { Cache::resetShared(); }\n' >>"$work/another-class-of-the-same-name/app/main.cpp"
echo 'void reset() { Widget::resetShared(); }' >>"$work/another-class-of-the-same-name/tests/WidgetTest.cpp"
expect another-class-of-the-same-name fail "lib/Widget.h:7: Widget::resetShared"

tree said-only-in-a-string
add_to_widget said-only-in-a-string 'void takeCommand();'
printf '#include <cstring>\nbool isBridged(const char* s) { return !std::strcmp(s, "takeCommand // Widget::takeCommand"); }\n' \
    >>"$work/said-only-in-a-string/app/main.cpp"
printf 'const char* kRaw = R"(takeCommand)";\nchar c = '"'"'"'"'"';\n' >>"$work/said-only-in-a-string/app/main.cpp"
echo 'void command() { Widget::shared().takeCommand(); }' >>"$work/said-only-in-a-string/tests/WidgetTest.cpp"
expect said-only-in-a-string fail "Widget::takeCommand"

# A member whose name another class declares too: the product's call is the other class's, as the
# compiler resolves it, wherever the file stands: one that cannot reach the first, one that stands
# bare in the other class's own members, one that sees both classes.
same_name_tree() { # NAME
    tree "$1"
    add_to_widget "$1" 'void reset();'
    printf '#pragma once\nclass Cache\n{\npublic:\n    void reset();\n    void clear();\n};\n' >"$work/$1/lib/Cache.h"
    printf '#include "lib/Cache.h"\nvoid Cache::reset() {}\n' >"$work/$1/lib/Cache.cpp"
    echo 'void reset() { Widget::shared().reset(); }' >>"$work/$1/tests/WidgetTest.cpp"
}
same_name_tree same-name-in-a-file-that-cannot-see-it
printf '#include "lib/Cache.h"\nvoid flush(Cache& cache) { cache.reset(); }\n' >"$work/same-name-in-a-file-that-cannot-see-it/app/flush.cpp"
expect same-name-in-a-file-that-cannot-see-it fail "lib/Widget.h:7: Widget::reset"
same_name_tree same-name-bare-in-the-other-class
printf 'void Cache::clear()\n{\n    reset();\n}\n' >>"$work/same-name-bare-in-the-other-class/lib/Cache.cpp"
printf '#include "lib/Cache.h"\n' >>"$work/same-name-bare-in-the-other-class/lib/Widget.h"
expect same-name-bare-in-the-other-class fail "lib/Widget.h:7: Widget::reset"
same_name_tree same-name-where-both-are-seen
printf '#include "lib/Cache.h"\nvoid flush(Cache& cache) { cache.reset(); }\n' >>"$work/same-name-where-both-are-seen/app/main.cpp"
expect same-name-where-both-are-seen fail "lib/Widget.h:7: Widget::reset"
cp -r "$work/same-name-where-both-are-seen" "$work/same-name-both-used"
echo 'void start() { Widget::shared().reset(); }' >>"$work/same-name-both-used/app/main.cpp"
expect same-name-both-used pass

# Members planted beside a product class in the same header, whose names the product calls on
# another class of that header: the product's calls are not theirs.
tree same-name-in-the-same-header
printf 'class Account\n{\npublic:\n    void clear();\n    int count() const;\n};\n' >>"$work/same-name-in-the-same-header/lib/Widget.h"
add_to_widget same-name-in-the-same-header 'void clear();'
add_to_widget same-name-in-the-same-header 'int count() const;'
printf 'void flush(Account& account) { account.clear(); (void)account.count(); }\n' \
    >>"$work/same-name-in-the-same-header/app/main.cpp"
echo 'int planted() { Widget::shared().clear(); return Widget::shared().count(); }' \
    >>"$work/same-name-in-the-same-header/tests/WidgetTest.cpp"
expect same-name-in-the-same-header fail "Widget::clear is declared"
expect same-name-in-the-same-header fail "Widget::count is declared"

# One overload of a name the product calls, used by tests only, is found and named by its
# parameters; the list names it so.
tree overload
add_to_widget overload 'void draw(int times);'
echo 'void twice() { Widget::shared().draw(2); }' >>"$work/overload/tests/WidgetTest.cpp"
expect overload fail "lib/Widget.h:7: Widget::draw(int) is declared for the product"
printf '# the reason it stays\nlib/Widget.h Widget::draw(int)\n' >"$work/overload/scripts/names-only-tests-use.txt"
expect overload pass

# Code the preprocessor leaves out is no use.
tree only-in-code-left-out
add_to_widget only-in-code-left-out 'static void resetShared();'
sed -i 's|^    Widget::shared().draw();|    Widget::shared().draw();\n#if 0\n    Widget::resetShared();\n#endif|' \
    "$work/only-in-code-left-out/app/main.cpp"
echo 'void reset() { Widget::resetShared(); }' >>"$work/only-in-code-left-out/tests/WidgetTest.cpp"
expect only-in-code-left-out fail "lib/Widget.h:7: Widget::resetShared"

# A header only tests include: its declarations are found though no product source reads it.
tree header-only-tests-include
printf '#pragma once\nnamespace dw {\nvoid setClock(int);\n}\n' >"$work/header-only-tests-include/lib/Clock.h"
printf '#include "lib/Clock.h"\nvoid clock() { dw::setClock(1); }\n' >>"$work/header-only-tests-include/tests/WidgetTest.cpp"
expect header-only-tests-include fail "lib/Clock.h:3: dw::setClock"

# A name only a template's instantiation resolves counts for every declaration of that name.
tree called-by-a-template
add_to_widget called-by-a-template 'void takeCommand();'
printf 'template <typename T> void run(T& t) { t.takeCommand(); }\n' >>"$work/called-by-a-template/app/main.cpp"
echo 'void command() { Widget::shared().takeCommand(); }' >>"$work/called-by-a-template/tests/WidgetTest.cpp"
expect called-by-a-template pass

tree data-member
sed -i 's|^};|    int drawsForTests = 0;\n};|' "$work/data-member/lib/Widget.h"
echo 'int draws() { return Widget::shared().drawsForTests; }' >>"$work/data-member/tests/WidgetTest.cpp"
expect data-member fail "lib/Widget.h:7: Widget::drawsForTests"

tree macro
sed -i 's|^#pragma once|#pragma once\n#define WIDGET_TEST_HOOK() Widget::shared().draw()|' "$work/macro/lib/Widget.h"
echo 'void hook() { WIDGET_TEST_HOOK(); }' >>"$work/macro/tests/WidgetTest.cpp"
expect macro fail "lib/Widget.h:2: WIDGET_TEST_HOOK"

tree type-alias
add_to_widget type-alias 'using TestClock = int;'
echo 'Widget::TestClock now() { return 0; }' >>"$work/type-alias/tests/WidgetTest.cpp"
expect type-alias fail "lib/Widget.h:7: Widget::TestClock"

# An operator is written as its symbol: the product's "==" on any object of a file that names the
# class is taken for a use.
tree operator
add_to_widget operator 'bool operator==(const Widget\&) const;'
echo 'bool same() { return Widget::shared() == Widget::shared(); }' >>"$work/operator/tests/WidgetTest.cpp"
expect operator fail "lib/Widget.h:7: Widget::operator=="
cp -r "$work/operator" "$work/operator-the-program-compares"
printf 'bool changed(const Widget& a) { return !(a != Widget::shared()); }\n' >>"$work/operator-the-program-compares/app/main.cpp"
expect operator-the-program-compares pass

tree used-by-a-page-script
add_to_widget used-by-a-page-script 'void takeCommand();'
mkdir -p "$work/used-by-a-page-script/resources"
echo 'bridge.takeCommand();' >"$work/used-by-a-page-script/resources/page.js"
echo 'void command() { Widget::shared().takeCommand(); }' >>"$work/used-by-a-page-script/tests/WidgetTest.cpp"
expect used-by-a-page-script pass
# A use at the head of a long expression is walked to, however deep its tree.
tree used-deep-in-an-expression
add_to_widget used-deep-in-an-expression 'int level() const;'
echo 'int Widget::level() const { return 1; }' >>"$work/used-deep-in-an-expression/lib/Widget.cpp"
python3 -c 'print("int sum() { return Widget::shared().level()" + " + 1" * 1000 + "; }")' \
    >>"$work/used-deep-in-an-expression/app/main.cpp"
echo 'int level() { return Widget::shared().level(); }' >>"$work/used-deep-in-an-expression/tests/WidgetTest.cpp"
expect used-deep-in-an-expression pass
# The same word as a style's property or a script's own function calls nothing of the program's.
tree named-by-a-style-not-called
add_to_widget named-by-a-style-not-called 'void takeCommand();'
mkdir -p "$work/named-by-a-style-not-called/resources"
printf '<p style="takeCommand: both">x</p>\n<script>function takeCommand() {} takeCommand();</script>\n' \
    >"$work/named-by-a-style-not-called/resources/page.html"
echo 'void command() { Widget::shared().takeCommand(); }' >>"$work/named-by-a-style-not-called/tests/WidgetTest.cpp"
expect named-by-a-style-not-called fail "Widget::takeCommand"

tree an-override
printf '#pragma once\nclass Base\n{\npublic:\n    virtual ~Base() = default;\n    virtual void paint();\n};\nclass Pane : public Base\n{\npublic:\n    void paint() override;\n};\n' \
    >"$work/an-override/lib/Pane.h"
printf '#include "lib/Pane.h"\nvoid repaint(Base& b) { b.paint(); }\nBase* make() { return new Pane; }\n' \
    >>"$work/an-override/app/main.cpp"
echo 'void paint(Pane& p) { p.paint(); }' >>"$work/an-override/tests/WidgetTest.cpp"
expect an-override pass

tree listed
add_to_widget listed 'static void resetShared();'
echo 'void reset() { Widget::resetShared(); }' >>"$work/listed/tests/WidgetTest.cpp"
printf '# the reason it stays\nlib/Widget.h Widget::resetShared\n' >"$work/listed/scripts/names-only-tests-use.txt"
expect listed pass

tree listed-but-used-now
add_to_widget listed-but-used-now 'static void resetShared();'
echo 'void reset() { Widget::resetShared(); }' >>"$work/listed-but-used-now/tests/WidgetTest.cpp"
printf '# the reason it stays\nlib/Widget.h Widget::resetShared\n' >"$work/listed-but-used-now/scripts/names-only-tests-use.txt"
echo 'void start() { Widget::resetShared(); }' >>"$work/listed-but-used-now/app/main.cpp"
expect listed-but-used-now fail "names-only-tests-use.txt:2: lib/Widget.h Widget::resetShared is listed, but the product"

wait
for result in "$work"/run-*.result; do
    if [ -s "$result" ]; then
        cat "$result"
        failures=$((failures + 1))
    fi
done
if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "every case as expected"
